/*
 * Holds the box implementation for the whole process. A pointer that a test may install is used
 * first, falling back to one Qt instance made on first use.
 */
#include "app/MessageBoxes.h"

#include "app/QtMessageBoxes.h"

namespace app {

namespace {

MessageBoxes *installed = nullptr;

} // namespace

MessageBoxes &messageBoxes()
{
    static QtMessageBoxes qtBoxes;
    return installed ? *installed : qtBoxes;
}

MessageBoxes *setMessageBoxes(MessageBoxes *boxes)
{
    MessageBoxes *previous = installed;
    installed = boxes;
    return previous;
}

} // namespace app
