/*
 * Routes each event the runtime reports to its handler by searching one compile-time table. A row
 * matches on window, source and kind together, and small adapters bring handlers of different
 * signatures to a single function pointer type. runClient installs dispatchEvent as the runtime's
 * event sink, so the bool a handler gives travels back through it as the answer to a close or
 * playing query.
 */
#include "app/event_wiring.h"

#include <array>

#include "app/startup.h"
#include "ui/about_window.h"
#include "ui/main_window_names.h"
#include "ui/media_panels.h"
#include "ui/navigation.h"
#include "ui/tray_and_closing.h"
#include "update/installer_download.h"
#include "update/update_check.h"
#include "update/update_window.h"

namespace qm {
namespace {

using Handler = bool (*)(Client&, const Event&);

// One row of the table. The rows are compile-time constants, so the texts viewed here must have
// static storage.
struct Wiring {
    std::string_view window;
    std::string_view source;  // control name, menu item caption, or empty for the window
    EventKind kind;
    // A plain function pointer, so a lambda fits only if it captures nothing; whatever it needs
    // has to come through the client or the event.
    Handler handler;
};

// Adapters from an event to a handler that takes only the event's own arguments.
template <void (*Fn)(Client&)>
bool plain(Client& client, const Event&) {
    Fn(client);
    // A handler with no result of its own cannot refuse: the event counts as allowed.
    return true;
}

// For handlers whose own result is the reply, such as musicPlaying for a playing query.
template <bool (*Fn)(Client&)>
bool answer(Client& client, const Event&) {
    return Fn(client);
}

namespace mw = mainwin;
namespace aw = aboutwin;
namespace uw = updatewin;

// The search stops at the first match, so a second row with the same window, source and kind would
// never run. Handlers that need the event's argument use a lambda to pass e.a on.
constexpr std::array kWiring{
    // MainWindow
    Wiring{mw::kWindow, "", EventKind::Created, plain<onMainWindowCreated>},
    Wiring{mw::kWindow, "", EventKind::CloseQuery, [](Client& c, const Event&) { return onMainWindowCloseQuery(c); }},
    Wiring{mw::kWindow, "", EventKind::TrayEvent, [](Client& c, const Event& e) { onTrayEvent(c, e.a); return true; }},
    Wiring{mw::kWindow, mw::kToolbar, EventKind::ToolbarClicked,
           [](Client& c, const Event& e) { onToolbarButtonClicked(c, e.a); return true; }},
    Wiring{mw::kWindow, mw::kLogo, EventKind::MousePressed, plain<onLogoPressed>},
    Wiring{mw::kWindow, mw::kCategoryMenu, EventKind::ItemClicked, plain<onCategoryItemClicked>},
    Wiring{mw::kWindow, mw::kMusicHideButton, EventKind::Clicked, plain<onMusicPanelHideClicked>},
    Wiring{mw::kWindow, mw::kMusicExitButton, EventKind::Clicked, plain<onMusicPanelExitClicked>},
    Wiring{mw::kWindow, mw::kTvHideButton, EventKind::Clicked, plain<onTvPanelHideClicked>},
    Wiring{mw::kWindow, mw::kTvExitButton, EventKind::Clicked, plain<onTvPanelExitClicked>},
    Wiring{mw::kWindow, mw::kTvRefreshLabel, EventKind::MousePressed, plain<onTvRefreshPressed>},
    Wiring{mw::kWindow, mw::kMusicBrowser, EventKind::PlayingQuery, answer<musicPlaying>},
    Wiring{mw::kWindow, mw::kMusicPlayer, EventKind::PlayingQuery, answer<musicPlaying>},
    Wiring{mw::kWindow, mw::kTvBrowser, EventKind::PlayingQuery, answer<tvPlaying>},
    Wiring{mw::kWindow, mw::kMenuExitProgram, EventKind::MenuSelected, plain<onExitProgramMenuItem>},
    Wiring{mw::kWindow, mw::kMenuOnlineUpdate, EventKind::MenuSelected, plain<checkForUpdate>},
    Wiring{mw::kWindow, mw::kMenuFeedback, EventKind::MenuSelected, plain<onFeedbackMenuItem>},
    Wiring{mw::kWindow, mw::kMenuAboutUs, EventKind::MenuSelected, plain<onAboutUsMenuItem>},
    Wiring{mw::kWindow, mw::kTrayMenuRestore, EventKind::MenuSelected, plain<onTrayRestoreMenuItem>},
    Wiring{mw::kWindow, mw::kTrayMenuAbout, EventKind::MenuSelected, plain<onTrayAboutMenuItem>},
    Wiring{mw::kWindow, mw::kTrayMenuExit, EventKind::MenuSelected, plain<onTrayExitMenuItem>},
    // UpdateWindow
    Wiring{uw::kWindow, uw::kUpgradeButton, EventKind::Clicked, plain<startInstallerDownload>},
    Wiring{uw::kWindow, uw::kCancelButton, EventKind::Clicked, plain<onUpdateCancelClicked>},
    Wiring{uw::kWindow, uw::kTimer, EventKind::Timer, plain<onProgressTimer>},
    // AboutWindow
    Wiring{aw::kWindow, "", EventKind::Created, plain<onAboutWindowCreated>},
};

}  // namespace

// A click on uw::kCancelButton in uw::kWindow, for example, runs onUpdateCancelClicked and returns
// true, while a playing query from a control without a row returns false.
bool dispatchEvent(Client& client, const Event& event) {
    for (const Wiring& row : kWiring) {
        // An event of the window itself must carry an empty source to match the rows written with
        // "".
        if (row.kind == event.kind && row.window == event.window && row.source == event.source)
            return row.handler(client, event);
    }
    // Unwired: nothing objects to closing, and nothing else plays for the user.
    return event.kind != EventKind::PlayingQuery;
}

}  // namespace qm
