/*
 * Puts a client on top of two fakes, so a test can raise window events and see what the client
 * does without a real window or network. The constructor prepares the download state, loads the
 * main window, and only then connects the runtime's events to dispatchEvent. Results are read back
 * as property values or as the runtime's record of calls, which starts empty for each test.
 */
#pragma once
// A client wired to the fake runtime and the fake download service, MainWindow loaded as declared.
#include <gtest/gtest.h>

#include "app/event_wiring.h"
#include "app/program.h"
#include "tests/support/fake_download_service.h"
#include "tests/support/fake_runtime.h"
#include "ui/main_window_form.h"
#include "ui/main_window_names.h"

namespace qm::test {

inline Settings testSettings() {
    Settings settings;
    settings.contentBaseUrl = "http://site.test";
    settings.webDirectoryUrl = "http://directory.test/";
    settings.tvVendorDownloadHost = "http://tvvendor.test";
    settings.expectedInstallerSigner = "CN=Signer";
    settings.trustAnchorsFile = "anchors.pem";
    settings.downloadDefaultPassword = "guest@example.org";
    settings.maxInstallerBytes = 64 * 1024 * 1024;
    return settings;
}

class ClientTest : public ::testing::Test {
protected:
    ClientTest() : client{runtime, downloads, testSettings(), {}} {
        initDownloadState(client);
        runtime.loadStartWindow(mainWindowForm(client.settings));  // no sink yet: no start-up
        runtime.setEventSink([this](const Event& event) { return dispatchEvent(client, event); });
        // Loading the window is itself recorded as a call; without this, a test comparing the
        // whole record would see it too.
        runtime.calls.clear();
    }

    PropertyValue mainProperty(std::string_view control, Property property) const {
        return runtime.property(mainwin::kWindow, control, property);
    }
    std::string address(std::string_view browser) const { return asText(mainProperty(browser, Property::Address)); }
    bool visible(std::string_view control) const { return asBool(mainProperty(control, Property::Visible)); }
    std::string site(std::string_view path) const { return client.siteAddress(path); }
    // The property writes made since the last clear, in order.
    std::vector<std::string> writes() const { return runtime.callsStartingWith("setProperty "); }

    // The fakes stand before the client built on them: members are constructed in this order and
    // destroyed in reverse.
    FakeRuntime runtime;
    FakeDownloadService downloads;
    Client client;
};

}  // namespace qm::test
