#pragma once

#include "app/MessageBoxes.h"

namespace app {

// The message boxes as the cashier sees them: QMessageBox and QInputDialog, modal, no owner.
class QtMessageBoxes : public MessageBoxes {
public:
    void show(Icon icon, const std::string &caption, const std::string &text) override;
    bool ask(const std::string &caption, const std::string &text, Answer byDefault) override;
    bool inputQuery(const std::string &caption, const std::string &prompt, std::string &value) override;
};

} // namespace app
