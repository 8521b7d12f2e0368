/*
 * Declares the About window as data and opens it from either menu. The form starts with a
 * provisional version caption, which onAboutWindowCreated replaces with the main window's, so the
 * main window has to be loaded by then.
 */
#include "ui/about_window.h"

#include "ui/main_window_names.h"

namespace qm {

FormDecl aboutWindowForm() {
    using K = ControlKind;
    using namespace aboutwin;
    return FormDecl{
        .name = kWindow,
        .title = "关于",
        .outerWidth = 288,
        .outerHeight = 178,
        .left = 50,
        .top = 50,
        .border = Border::Fixed,
        .closesOnEscape = true,
        .controls =
            {
                {.name = kLogo, .kind = K::PictureBox, .geometry = {77, 19, 128, 64}, .image = "logo.jpg",
                 .accessibleName = "网站标志"},
                {.name = kVersionCaption, .kind = K::Label, .geometry = {107, 96, 31, 20}, .caption = "版本："},
                {.name = kVersionLabel, .kind = K::Label, .geometry = {146, 96, 40, 20}, .caption = "版本号"},
                {.name = kCopyright, .kind = K::Label, .geometry = {36, 120, 209, 16},
                 .caption = "版权所有 © 2026 Quillmere"},
            },
    };
}

void onAboutWindowCreated(Client& client) {
    // The version lives in one place only: MainWindow's hidden label.
    const std::string version =
        asText(client.runtime.getProperty({mainwin::kWindow, mainwin::kVersionLabel}, Property::Caption));
    // Both windows name a kVersionLabel; the namespace prefix decides which one is meant.
    client.runtime.setProperty({aboutwin::kWindow, aboutwin::kVersionLabel}, Property::Caption, version);
}

void onAboutUsMenuItem(Client& client) { client.runtime.loadWindow(aboutWindowForm(), true); }

void onTrayAboutMenuItem(Client& client) { client.runtime.loadWindow(aboutWindowForm(), true); }

}  // namespace qm
