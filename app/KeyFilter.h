#pragma once

class QKeyEvent;

namespace app
{

bool isEnterKey(int key);

// The key filters of the entry fields: a key that types a character outside `allowed` is
// swallowed; Backspace, Enter and the keys that type nothing (arrows, function keys) pass.
bool keyTypesOutside(const QKeyEvent *event, const char *allowed);

} // namespace app
