#pragma once
// Windows as data: a window's settings, its tree of controls with fixed pixel geometry, and its menu.
// The runtime turns a FormDecl into a live window; nothing else creates, moves or resizes a control.
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qm {

enum class ControlKind {
    Label,
    Button,
    GroupBox,     // captionless frame: container and hideable panel
    PictureBox,   // shows an image resource at its own size
    Hyperlink,    // opens its address in the system web browser when clicked
    StatusBar,    // one pane, no text
    Timer,        // not shown; raises Timer events every intervalMs
    ProgressBar,  // range 0..100
    Toolbar,      // picture buttons from an image strip (toolbarEntries)
    RollupMenu,   // groups of items (rollupGroups)
    Browser,      // embedded web browser
    FlashPlayer,  // plays a SWF movie
};

struct Rect {
    int left = 0, top = 0, width = 0, height = 0;
};

struct Rgb {
    int red = 0, green = 0, blue = 0;
};

struct FontDecl {
    std::string_view family;  // "宋体" maps to the installed Song face
    int pixelHeight = 12;     // character height in pixels
    int weight = 400;
};

enum class Border {
    Fixed,      // title bar, frame that cannot be dragged
    Resizable,  // the controls keep their places
};

struct FlashSettings {
    std::string_view wmode = "Window";
    std::string_view quality = "High";
    std::string_view scale = "ShowAll";
    bool play = true;
    bool loop = true;
    std::string_view allowNetworking = "all";
    std::string_view allowFullScreen = "false";
    bool menu = true;  // the player's right-click menu; false: a right click opens nothing
};

struct ToolbarEntry {
    bool separator = false;
    std::string_view caption;
    std::string_view tip;  // empty: no tooltip
    int imageIndex = -1;   // index into the image strip, -1 for none
};

struct RollupItem {
    std::string_view caption;
    std::string_view secondText;
};

struct RollupGroup {
    std::string_view caption;
    std::string_view secondText;
    std::span<const RollupItem> items;
};

struct ControlDecl {
    std::string_view name;
    ControlKind kind = ControlKind::Label;
    std::string_view parent;  // empty: the window's client area
    Rect geometry;
    bool visible = true;
    std::string_view caption;
    std::string address;       // hyperlink target (owned: some come from settings)
    std::string_view image;    // picture box / toolbar strip resource name
    Rgb textColor;
    bool handCursor = false;
    const FontDecl* font = nullptr;  // null: the default control font
    int intervalMs = 0;              // timer
    const FlashSettings* flash = nullptr;
    std::span<const ToolbarEntry> toolbarEntries;
    std::span<const RollupGroup> rollupGroups;
    // For keyboard and screen-reader users; nothing of it shows on the screen.
    std::string_view accessibleName;         // empty: the caption without its padding blanks
    std::string_view accessibleDescription;  // what the control does, when its name does not say
    bool pressable = false;  // a label or picture whose press does something: Tab reaches it, Enter and Space press it
};

enum class MenuEntryKind { Group, Item, Separator };

struct MenuEntry {
    MenuEntryKind kind = MenuEntryKind::Item;
    std::string_view caption;
    bool shownInMenuBar = true;  // groups only; a hidden group serves as the tray pop-up
    char accessKey = 0;          // groups in the menu bar: Alt plus this letter (A-Z) opens it; the caption stays
};

struct FormDecl {
    std::string_view name;
    std::string_view title;
    int outerWidth = 0, outerHeight = 0;
    int left = 0, top = 0;  // stored screen position
    Border border = Border::Fixed;
    std::string_view icon;  // icon resource name, empty: none of its own
    bool visibleWhenLoaded = true;
    bool closesOnEscape = false;  // Esc asks the window to close, as its close button does
    std::vector<ControlDecl> controls;  // in containment order: a parent comes before its children
    std::span<const MenuEntry> menu;
};

}  // namespace qm
