#pragma once

class QLineEdit;

namespace app
{

// Empties an entry field for what comes next with nothing left to undo: Ctrl+Z must not bring
// back the last sale's customer or code, and a field's undo history must not grow all day.
void emptyField(QLineEdit *edit);

} // namespace app
