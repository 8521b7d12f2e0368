/*
 * Builds the text that the web engine loads for Flash movies: two kinds of HTML page, the script
 * each kind runs, the layout data and the content policy. A player page carries its settings as
 * JSON in an element that its script reads when the start function is called. A stage page carries
 * its frame list the same way, and its script makes one iframe per frame, calls the start and
 * sound functions inside those frames and gathers their titles into its own. That title is what
 * PlayerStage reads back. The C++ functions keep no state. The function names and titles both
 * sides must agree on are put into the scripts from shared constants.
 */
#include "platform/qt/player/player_page.h"

#include <QJsonArray>
#include <QJsonDocument>

#include "platform/qt/web/page_activity.h"

namespace qm::qt {

namespace {

// Looks a Flash setting up in a table of (Flash value in lower case, Ruffle value); the first row
// is Flash's default.
template <std::size_t N>
QString mapped(const QString& value, const std::pair<const char*, const char*> (&table)[N]) {
    // The value is trimmed and lowered before the comparison, so " ShowAll " finds the row
    // "showall". The left column of a table must therefore be in lower case, or its row can never
    // match.
    const QString key = value.trimmed().toLower();
    for (const auto& [flash, ruffle] : table)
        if (key == QLatin1String(flash)) return QLatin1String(ruffle);
    // An empty or unknown value ends here and takes the first row's result, so putting another row
    // first changes the default of that setting.
    return QLatin1String(table[0].second);
}

// The right column keeps the mixed-case spelling that goes into the options: "NOBORDER" finds
// "noborder" and gives "noBorder". "default" is a second name for the first row's result.
constexpr std::pair<const char*, const char*> kScales[] = {
    {"showall", "showAll"}, {"default", "showAll"}, {"noborder", "noBorder"},
    {"exactfit", "exactFit"}, {"noscale", "noScale"},
};
// The two automatic settings become fixed ones: "AutoLow" gives "low" and "AutoHigh" gives "high".
constexpr std::pair<const char*, const char*> kQualities[] = {
    {"high", "high"}, {"autohigh", "high"}, {"low", "low"}, {"autolow", "low"},
    {"medium", "medium"}, {"best", "best"},
};
// This table is read twice, for the wmode option and for the page background in playerPageHtml. A
// new row that gives "transparent" would change both.
constexpr std::pair<const char*, const char*> kWindowModes[] = {
    {"window", "window"}, {"opaque", "opaque"}, {"transparent", "transparent"},
    {"direct", "direct"}, {"gpu", "gpu"},
};
// "all" stands first and so also answers for an empty or unknown value. Whatever row is chosen,
// the page's content policy still limits what can be fetched.
constexpr std::pair<const char*, const char*> kNetworking[] = {
    {"all", "all"}, {"internal", "internal"}, {"none", "none"},
};

// JSON inside a <script> element must not close the element.
QByteArray scriptSafe(QByteArray json) { return json.replace("</", "<\\/"); }

}  // namespace

// Four settings go through their tables, full screen is compared directly and the other options
// are fixed. The publicPath given here is a placeholder for callers that have no player base:
// playerPageHtml replaces it. The object ends up in the page's JSON, and the page script adds the
// movie's url and base before it loads the movie.
QJsonObject ruffleOptions(const FlashOptions& options) {
    // Full screen is allowed for "true" alone, in any letter case and with spaces around it. An
    // empty value, "1" or "yes" gives false.
    return QJsonObject{
        {"scale", mapped(options.scale, kScales)},
        {"quality", mapped(options.quality, kQualities)},
        {"wmode", mapped(options.wmode, kWindowModes)},
        {"allowNetworking", mapped(options.allowNetworking, kNetworking)},
        {"allowFullscreen", options.allowFullScreen.trimmed().compare(QLatin1String("true"), Qt::CaseInsensitive) == 0},
        // A Flash control plays at once, sound included, with no overlay of its own.
        {"autoplay", "on"},
        {"unmuteOverlay", "hidden"},
        {"splashScreen", false},
        // Flash paints the movie's background over the whole control, whatever the scale mode.
        {"letterbox", "off"},
        {"polyfills", false},
        {"publicPath", "/ruffle/"},
        {"logLevel", "error"},
        // The client shows its own menu (player_menu.h); Ruffle's would show on Menu key or Shift+F10.
        {"contextMenu", "off"},
        // Lets a movie's link for its own window through to the page, which opens it in a new one
        // (the player refuses such links outright otherwise). The page's policy allows no
        // evaluated script, so a movie still cannot run code in the page (ExternalInterface).
        {"allowScriptAccess", true},
    };
}

// Joins the style, the settings and the scripts into one page. Without a movie the page leaves out
// Ruffle's script but keeps player.js, whose start function returns at once when the movie's
// address is empty, so such a page still loads and can be recognised by its settings element.
QByteArray playerPageHtml(const PlayerPageContent& content) {
    // Play: Ruffle has no such option; the page script pauses the movie once loaded. Loop: Ruffle
    // always loops the main timeline (Flash's default); a Loop of false is not honoured.
    const QString playerPath = content.playerBase.path(QUrl::FullyEncoded);
    QJsonObject ruffle = ruffleOptions(content.options);
    // Inserting under an existing key replaces its value, so the fixed "/ruffle/" gives way to the
    // path under the player base: a base path of "/k" gives "/k/ruffle/". The base path must not
    // end in a slash, or the result has two in a row.
    ruffle.insert(QStringLiteral("publicPath"), playerPath + QStringLiteral("/ruffle/"));
    // The page script looks these keys up by name, so a key renamed here must be renamed there
    // too. contentSite and playerBase are also matched as text at the start of the movie's request
    // addresses, which is why they are written fully encoded. If contentSite or siteRoot is empty,
    // the script sets up no rewriting at all.
    const QJsonObject config{
        {"movie", content.movie.toString(QUrl::FullyEncoded)},
        {"base", content.base.toString(QUrl::FullyEncoded)},
        {"contentSite", content.contentSite.toString(QUrl::FullyEncoded)},
        {"siteRoot", content.siteRoot.toString(QUrl::FullyEncoded)},
        {"playerBase", content.playerBase.toString(QUrl::FullyEncoded)},
        {"play", content.options.play},
        {"ruffle", ruffle},
    };
    // Uses the same table as the option, so " Transparent " counts here as well and the page and
    // Ruffle cannot disagree. With a transparent body the stage's own background shows through the
    // frame.
    const bool transparent = mapped(content.options.wmode, kWindowModes) == QLatin1String("transparent");
    // The title starts as "player", which is neither of the two reports, so the stage counts it as
    // no report yet. The stage watches this title element for changes.
    QByteArray html =
        "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>player</title>\n"
        "<style>html,body{margin:0;padding:0;width:100%;height:100%;overflow:hidden;background:";
    html += transparent ? "transparent" : "#ffffff";
    // The settings are a data block of type application/json, which the browser does not run. The
    // content policy allows scripts from the player origin's files but no inline ones, so the page
    // passes values as data and leaves the code to player.js.
    html += "}\nruffle-player{display:block;width:100%;height:100%}</style></head>\n<body>\n"
            "<script type=\"application/json\" id=\"player-config\">";
    // A "</script>" inside an address or option would end the element early. It is written as
    // "<\/script>", which JSON.parse reads back as the same text.
    html += scriptSafe(QJsonDocument(config).toJson(QJsonDocument::Compact));
    html += "</script>\n";
    // The page's path is playerPath/player/<id>: the scripts are found relative to it.
    if (!content.movie.isEmpty()) html += "<script src=\"../ruffle/ruffle.js\"></script>\n";
    // player.js replaces AudioContext, requestAnimationFrame and window.open while it loads, but
    // creates the player only when the start function is called. The replacements are thus in
    // place before a movie runs.
    html += "<script src=\"../player.js\"></script>\n</body></html>\n";
    return html;
}

// The script is fixed text whose @NAME@ marks are replaced at the end, in its comments too. Each
// mark is closed by its own @, so "@START@" does not match inside "@STARTED@" and the order of the
// replacements does not matter. The two silence lengths are in seconds, to match buffer.duration,
// while the probe interval and the press grant are in milliseconds.
QByteArray playerScript() {
    // Silent buffers add up to 2 s before the audio is suspended. A probe 1000 ms later allows
    // just 0.3 s, so a quiet movie's audio runs about 0.3 s in every 1.3 s; one audible buffer
    // restores the 2 s. The start function first replaces itself with an empty one, so a second
    // call makes no second player. With a base path of "/k", the second rewrite rule sends
    // "/a.swf" and "/kit/a.swf" on the player origin to the site root, but leaves "/k/ruffle/x"
    // alone, because there "k" is followed by a slash.
    return QByteArray(R"JS("use strict";
// Ruffle mixes sound for as long as its movie runs, silence included, and the engine plays that
// silence out: a banner without a sound would keep a steady share of the processor busy. The page
// lets a player's audio run while the movie sounds; after @QUIET_AFTER@ s of nothing but silence it
// suspends it, and every @PROBE_EVERY@ ms lets it run for a moment to hear whether the movie has
// started a sound since. Such a sound plays in full, at most that much late. While the client asks
// the page to keep its sound (@KEEP@(true): music that plays on in a hidden window, where timers
// may not run on time) the audio never rests. The audio's state is kept in the page's data-audio
// attribute ("running" or "suspended").
(function () {
  var Base = window.AudioContext;
  if (!Base) return;
  var QUIET_AFTER = @QUIET_AFTER@, PROBE_EVERY = @PROBE_EVERY@, PROBE_LENGTH = @PROBE_LENGTH@, STAND_IN_AFTER = 40;
  var watched = new WeakMap(), wakers = [], kept = false;
  window.@KEEP@ = function (keep) {
    kept = !!keep;
    if (kept) wakers.forEach(function (wake) { wake(); });
  };
  function silent(buffer) {
    for (var channel = 0; channel < buffer.numberOfChannels; ++channel) {
      var samples = buffer.getChannelData(channel);
      for (var i = 0; i < samples.length; ++i) if (samples[i] !== 0) return false;
    }
    return true;
  }
  function watch(context) {
    var silence = 0, allowed = QUIET_AFTER, quieted = false, busy = false;
    function show() { document.documentElement.dataset.audio = context.state; }
    context.addEventListener("statechange", show);
    show();
    function probe() {
      if (!quieted || context.state !== "suspended") return;
      quieted = false;
      silence = 0;
      allowed = kept ? QUIET_AFTER : PROBE_LENGTH;
      context.resume();
    }
    wakers.push(probe);
    watched.set(context, function heard(buffer) {
      if (kept || !silent(buffer)) {
        silence = 0;
        allowed = QUIET_AFTER;
        return;
      }
      silence += buffer.duration;
      if (silence < allowed || busy || context.state !== "running") return;
      busy = true;
      context.suspend().then(function () {
        busy = false;
        quieted = true;
        // Asked to keep the sound while this suspension was under way: it runs again at once.
        setTimeout(probe, kept ? 0 : PROBE_EVERY);
      }, function () { busy = false; });
    });
  }
  // A movie runs on the page's display frames, which a page nobody can see does not get (a player
  // started while its window is hidden would never begin). While the sound is kept, a frame that
  // does not come within a display frame's time is stood in for by a timer.
  var nativeFrame = window.requestAnimationFrame.bind(window);
  var nativeCancel = window.cancelAnimationFrame.bind(window);
  var standIns = new Map(), nextStandIn = 1;
  window.requestAnimationFrame = function (callback) {
    if (!kept) return nativeFrame(callback);
    var id = -(nextStandIn++), done = false;
    function run(time) {
      if (done) return;
      done = true;
      standIns.delete(id);
      callback(time);
    }
    standIns.set(id, { frame: nativeFrame(run), timer: setTimeout(function () { run(performance.now()); }, STAND_IN_AFTER) });
    return id;
  };
  window.cancelAnimationFrame = function (id) {
    var standIn = standIns.get(id);
    if (!standIn) return nativeCancel(id);
    standIns.delete(id);
    nativeCancel(standIn.frame);
    clearTimeout(standIn.timer);
  };
  // Each mixed buffer passes here on its way to the output.
  var start = AudioBufferSourceNode.prototype.start;
  AudioBufferSourceNode.prototype.start = function () {
    var heard = watched.get(this.context);
    if (heard && this.buffer) heard(this.buffer);
    return start.apply(this, arguments);
  };
  window.AudioContext = class extends Base {
    constructor(options) {
      super(options);
      watch(this);
    }
  };
})();

// The movies never use a game controller, but the player asks for them on every frame, and once a
// page has asked, the engine polls the controllers for as long as the page lives. The page answers
// for the engine: there are none.
(function () {
  var none = function () { return []; };
  Object.defineProperty(Navigator.prototype, "getGamepads", { value: none, configurable: true });
  var add = EventTarget.prototype.addEventListener;
  EventTarget.prototype.addEventListener = function (type) {
    if (type === "gamepadconnected" || type === "gamepaddisconnected") return;
    return add.apply(this, arguments);
  };
})();

// A movie opens a window (getURL or navigateToURL, as a link or as a form it posts) only within
// @PRESS_GRANT@ ms of a press on its own player, and once per press: the players of one stage page
// are frames of one origin, which the browser lets share a press on any of them, so the press is
// this page's own pointerdown. The player's whole window is its frame: a link or form meant for the
// window around it opens in a new one.
(function () {
  var open = window.open, submit = HTMLFormElement.prototype.submit, pressed = -Infinity;
  window.addEventListener("pointerdown", function () { pressed = performance.now(); }, true);
  function granted() {
    if (performance.now() - pressed > @PRESS_GRANT@) return false;
    pressed = -Infinity;
    return true;
  }
  function newWindow(target) {
    var name = String(target || "").toLowerCase();
    return name === "" || name === "_self" || name === "_top" || name === "_parent" ? "_blank" : target;
  }
  window.open = function (url, target) {
    return granted() ? open.call(window, url, newWindow(target)) : null;
  };
  function send(form) {
    if (!granted()) return form.remove();
    form.target = newWindow(form.getAttribute("target"));
    submit.call(form);
    form.remove();
  }
  HTMLFormElement.prototype.submit = function () { send(this); };
  HTMLFormElement.prototype.requestSubmit = function () { send(this); };
  // A form sent by other means (a submit button the movie could not press) is held to the same rule.
  document.addEventListener("submit", function (event) { event.preventDefault(); send(event.target); }, true);
  // The player's frame shows player pages only (the stage puts the next one there): a movie's link
  // without a window name would load into the frame; it opens in a new window instead, by the
  // same rule.
  var playerPages = location.href.slice(0, location.href.lastIndexOf("/") + 1);
  if (window.navigation) {
    window.navigation.addEventListener("navigate", function (event) {
      var to = event.destination.url;
      if (!event.cancelable || to === "about:blank" || to.indexOf(playerPages) === 0) return;
      event.preventDefault();
      if (granted()) open.call(window, to, "_blank");
    });
  }
})();

// The client calls this once the page may start its player (kStartPlayerScript); it runs once.
window.@START@ = function () {
  window.@START@ = function () {};
  var config = JSON.parse(document.getElementById("player-config").textContent);
  if (!config.movie || !window.RufflePlayer) return;
  var player = window.RufflePlayer.newest().createPlayer();
  document.body.appendChild(player);
  player.addEventListener("loadedmetadata", function () {
    if (!config.play) player.ruffle().pause();
    document.title = "@STARTED@";
  });
  var options = Object.assign({}, config.ruffle, { url: config.movie, base: config.base });
  function escaped(text) { return text.replace(/[.*+?^${}()|[\]\\]/g, "\\$&"); }
  if (config.contentSite && config.siteRoot) {
    // The movie's requests to the content site go to the player origin, which fetches them; so do
    // the addresses it writes from the root, which resolve on the player origin outside its base.
    var base = new URL(config.playerBase);
    options.urlRewriteRules = [
      [new RegExp("^" + escaped(config.contentSite) + "(?=[/?#]|$)", "i"), config.siteRoot],
      [new RegExp("^" + escaped(base.origin) + "/(?!" + escaped(base.pathname.slice(1)) + "(?:[/?#]|$))", "i"),
       config.siteRoot + "/"],
    ];
  }
  player.ruffle().load(options);
};
)JS")
        .replace("@QUIET_AFTER@", "2")
        .replace("@PROBE_EVERY@", "1000")
        .replace("@PROBE_LENGTH@", "0.3")
        .replace("@PRESS_GRANT@", QByteArray::number(kPressGrantMs))
        .replace("@STARTED@", kPlayerStartedTitle)
        .replace("@START@", kStartPlayerFunction)
        .replace("@KEEP@", kKeepSoundFunction);
}

// Gives the one format that both ways into the stage script share: embedded in the page for the
// first layout, and passed as the argument of the layout function for later ones. The ids must
// differ, since the script keeps one entry per id and a repeated id would overwrite the place and
// page of the earlier frame.
QByteArray stageLayout(const QList<StageFrame>& frames) {
    QJsonArray layout;
    // Places count from the stage's top left corner and the script uses them as CSS pixels.
    // PlayerStage::layOut moves them there first: with the stage at (10, 20), a player at (110,
    // 20) gets x 100 and y 0. An empty page becomes an empty string, for which the script loads
    // about:blank.
    for (const StageFrame& frame : frames)
        layout.append(QJsonObject{
            {"id", frame.id},
            {"x", frame.place.x()},
            {"y", frame.place.y()},
            {"width", frame.place.width()},
            {"height", frame.place.height()},
            {"page", frame.page.toString(QUrl::FullyEncoded)},
            {"shown", frame.shown},
        });
    // The text is left without scriptSafe, because PlayerStage::layOut hands it straight to the
    // page as a script argument. Whoever puts it into HTML must escape it, as stagePageHtml does.
    return QJsonDocument(layout).toJson(QJsonDocument::Compact);
}

// The page holds no iframes of its own. Its script creates them from the embedded layout, by the
// same function that handles later changes, so the first layout and an update cannot differ in
// their result.
QByteArray stagePageHtml(const QColor& background, const QList<StageFrame>& frames) {
    // The title "stage" lacks the colon of kStageTitlePrefix, so PlayerStage::readReports ignores
    // it until the script writes its first report.
    QByteArray html =
        "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>stage</title>\n"
        "<style>html,body{margin:0;padding:0;width:100%;height:100%;overflow:hidden;background:";
    // HexRgb drops the alpha part: a half-transparent red is written as "#ff0000". The result is
    // plain ASCII, so the conversion to Latin-1 loses nothing.
    html += background.name(QColor::HexRgb).toLatin1();
    // The left and top that the script sets take effect because the frames are positioned
    // absolutely. Without border:0 the browser's default iframe border would add to each frame's
    // size and push the movie inwards.
    html += "}\niframe{position:absolute;display:block;margin:0;padding:0;border:0}</style></head>\n<body>\n"
            "<script type=\"application/json\" id=\"stage-layout\">";
    html += scriptSafe(stageLayout(frames));
    // stage.js lays the frames out as soon as it runs: it reads the layout element and appends to
    // the body. It must therefore come after that element and inside the body.
    html += "</script>\n<script src=\"../stage.js\"></script>\n</body></html>\n";
    return html;
}

// Frames are kept by id, and a frame's address is set only when its page changes, so moving,
// resizing or hiding a player does not reload its movie. A new page first clears the report; that
// empty report lets PlayerStage::readReports take a later "started" as news, since it skips a
// report equal to the last one.
QByteArray stageScript() {
    // mayStart and kept remember the client's calls, so a frame that loads later is still started
    // and told to keep its sound. The script reaches into its frames directly, which works because
    // they share its origin. Two players, the first one started, give the title
    // "stage:p1=ruffle:started;p2=". The reader splits this at ";" and at the first "=", so an id
    // may contain neither.
    return QByteArray(R"JS("use strict";
// A stage page: a frame for each Flash player of one widget, each at its player's place. Each frame
// shows its player page; the stage starts their players, keeps their sound when asked and reports
// what each player page reports in its title.
(function () {
  // The stage itself opens no window: a movie's link opens from its own player page only.
  window.open = function () { return null; };
  var frames = {}, mayStart = false, kept = false;
  function report() {
    var parts = [];
    Object.keys(frames).sort().forEach(function (id) { parts.push(id + "=" + frames[id].report); });
    document.title = "@PREFIX@" + parts.join(";");
  }
  function eachPlayer(call) {
    Object.keys(frames).forEach(function (id) {
      var entry = frames[id];
      if (!entry.page || !entry.element.contentWindow) return;
      try { call(entry.element.contentWindow); } catch (e) {}
    });
  }
  function loaded(entry) {
    entry.report = "";
    if (!entry.page) return report();
    var page = null;
    try { page = entry.element.contentDocument; } catch (e) {}
    // A frame that shows no player page (the page could not be loaded) has failed.
    if (!page || !page.getElementById("player-config")) {
      entry.report = "@FAILED@";
      return report();
    }
    function look() {
      var title = page.title;
      entry.report = title === "@STARTED@" || title === "@FAILED@" ? title : "";
      report();
    }
    var title = page.querySelector("title") || page.documentElement;
    new MutationObserver(look).observe(title, { subtree: true, childList: true, characterData: true });
    look();
    var player = entry.element.contentWindow;
    if (kept && player.@KEEP@) player.@KEEP@(true);
    if (mayStart && player.@START@) player.@START@();
  }
  window.@LAYOUT@ = function (layout) {
    var wanted = {};
    layout.forEach(function (frame) {
      wanted[frame.id] = true;
      var entry = frames[frame.id];
      var fresh = !entry;
      if (fresh) {
        entry = frames[frame.id] = { element: document.createElement("iframe"), page: "", report: "" };
        entry.element.id = frame.id;
        entry.element.addEventListener("load", function () { loaded(entry); });
      }
      var style = entry.element.style;
      style.left = frame.x + "px";
      style.top = frame.y + "px";
      style.width = frame.width + "px";
      style.height = frame.height + "px";
      style.display = frame.shown ? "block" : "none";
      if (entry.page !== frame.page) {
        entry.page = frame.page;
        entry.report = "";
        entry.element.src = frame.page || "about:blank";
      }
      if (fresh) document.body.appendChild(entry.element);
    });
    Object.keys(frames).forEach(function (id) {
      if (wanted[id]) return;
      frames[id].element.remove();
      delete frames[id];
    });
    report();
  };
  window.@START@ = function () {
    mayStart = true;
    eachPlayer(function (player) { if (player.@START@) player.@START@(); });
  };
  window.@KEEP@ = function (keep) {
    kept = !!keep;
    eachPlayer(function (player) { if (player.@KEEP@) player.@KEEP@(kept); });
  };
  window.@LAYOUT@(JSON.parse(document.getElementById("stage-layout").textContent));
})();
)JS")
        .replace("@PREFIX@", kStageTitlePrefix)
        .replace("@LAYOUT@", kLayOutFunction)
        .replace("@STARTED@", kPlayerStartedTitle)
        .replace("@FAILED@", kPlayerFailedTitle)
        .replace("@START@", kStartPlayerFunction)
        .replace("@KEEP@", kKeepSoundFunction);
}

// Whatever no directive names falls back to 'none'. Since connect-src allows the player origin
// alone, a movie's request to its content site works only after the page script's rewrite rules
// have turned it into an address on the player origin. 'wasm-unsafe-eval' lets WebAssembly compile
// without allowing eval, and 'unsafe-inline' for styles is needed by the page's own style element.
// frame-ancestors 'self' lets a stage page of the same origin hold the player page in a frame.
QByteArray playerContentSecurityPolicy() {
    // The pieces join into a single line without breaks. Each piece but the last must end in a
    // semicolon and a space, or two directives would run together.
    return "default-src 'none'; script-src 'self' 'wasm-unsafe-eval'; "
           "style-src 'self' 'unsafe-inline'; connect-src 'self'; img-src 'self' data: blob:; "
           "media-src 'self' data: blob:; font-src 'self' data:; worker-src 'self' blob:; "
           "frame-src 'self'; frame-ancestors 'self'; base-uri 'none'; form-action 'none'";
}

}  // namespace qm::qt
