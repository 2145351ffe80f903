#pragma once

class QLineEdit;

namespace app
{

// Makes an edit write in capitals whatever the cashier types, as the shop's forms expect
// names and addresses to be kept.
void setUpperCase(QLineEdit *edit);

} // namespace app
