#include <gtest/gtest.h>

#include "platform/window_runtime.h"

namespace qm {
namespace {

// Only the icon bits of a message box's style choose the icon; button and modality bits do not.
TEST(MessageBoxFlags, TheIconBitsAloneChooseTheIcon) {
    const struct {
        int flags;
        MessageBoxIcon icon;
    } cases[] = {
        {kMessageBoxPlain, MessageBoxIcon::None},
        {kMessageBoxInformation, MessageBoxIcon::Information},
        {kMessageBoxIconError, MessageBoxIcon::Error},
        {kMessageBoxIconQuestion, MessageBoxIcon::Question},
        {kMessageBoxIconWarning, MessageBoxIcon::Warning},
        {kMessageBoxInformation | 0x1 | 0x1000, MessageBoxIcon::Information},  // OK/Cancel buttons, system modal
        {kMessageBoxIconWarning | 0x4, MessageBoxIcon::Warning},                // yes/no buttons
        {0x50, MessageBoxIcon::None},                        // no icon has these bits
        {0x0F, MessageBoxIcon::None},
    };
    for (const auto& c : cases)
        EXPECT_EQ(messageBoxIcon(c.flags), c.icon) << "flags 0x" << std::hex << c.flags;
}

}  // namespace
}  // namespace qm
