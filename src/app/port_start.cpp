// Implements the port's start for the executable (port_start.h).
#include "app/port_start.h"

#include "os/automation/script_driver.h"
#include "os/backend/headless/headless_backend.h"
#include "os/backend/screen.h"
#include "os/backend/sdl2/sdl_backend.h"
#include "os/comctl/clipboard.h"
#include "os/ipc/session.h"
#include "os/kernel/file_reason.h"
#include "os/services/contacts/contact_store.h"
#include "os/services/contacts/pimstore.h"
#include "os/services/device.h"
#include "os/services/imaging/imaging.h"
#include "os/shell/device_path.h"
#include "os/shell/shellexec.h"
#include "os/user/input.h"
#include "ui/hyperlink.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sys/stat.h>
#include <unistd.h>

namespace app {

PortSession::~PortSession() {
    // A headless run (a test's) ends after the openers that TESS_OPENER started, so that what they did is
    // there when the run is over.
    if (headless_)
        port::shell::waitForOpeners();
    // The contact store's watcher posts to windows from a thread of its own: it stops before anything goes.
    port::contacts::ContactStore::instance().setFolder("");
    port::ipc::stopSession();
    // The backend may call into the driver until it goes; it goes with the screen.
    port::Screen::get().setBackend(nullptr);
    port::device::close();
}

namespace {

std::string deviceFolderOf(const Options& options) {
    return options.device.empty() ? port::device::defaultFolder() : options.device;
}

// Makes `folder` and the folders above it that are missing, each with mode 0700, as `mkdir -p` would.
bool makeFolderWithParents(const std::string& folder, std::string& error) {
    std::size_t at = 0;
    while (at != std::string::npos) {
        at = folder.find('/', at + 1);
        const std::string part = folder.substr(0, at);
        struct stat st {};
        if (part.empty() || ::stat(part.c_str(), &st) == 0) {
            if (!part.empty() && !S_ISDIR(st.st_mode)) {
                error = part + ": not a folder";
                return false;
            }
            continue;
        }
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) {
            error = part + ": " + port::fileReason(errno);
            return false;
        }
    }
    return true;
}

// The device's services: its folder (made and seeded on first start) and the imaging component. A device that
// cannot be opened is not fatal: the program runs, and every device call answers with its failure code.
void startDevice(const Options& options) {
    std::string why;
    if (!port::device::open(deviceFolderOf(options), &why))
        std::cerr << "tessarine: " << why << "; the device's services will fail\n";
    port::imaging::registerImagingFactory();
    // The contact store: the folder named on the command line, else the device's own (made on first start).
    port::contacts::registerContactStore(!options.contacts.empty() ? options.contacts
                                         : port::device::isOpen()
                                             ? port::contacts::deviceStoreFolder(port::device::folder())
                                             : std::string());
    // The device's file system root, and links that open through the desktop's opener.
    port::shell::setDeviceRoot(options.root.empty() ? "/" : options.root);
    ui::setLinkOpener([](const std::u16string& target) {
        SHELLEXECUTEINFO info{};
        info.cbSize = sizeof(info);
        info.lpVerb = u"open";
        info.lpFile = target.c_str();
        info.nShow = SW_SHOWNORMAL;
        return ShellExecuteEx(&info) != FALSE;
    });
}

} // namespace

int PortSession::exitStatus(int programStatus) const {
    if (driver_)
        if (std::optional<int> s = driver_->exitStatus())
            return *s;
    return programStatus;
}

std::unique_ptr<PortSession> startPort(const Options& options, std::string& error) {
    std::unique_ptr<PortSession> session(new PortSession());
    if (options.script && *options.script != "-") {
        // A folder opens as a stream that reads nothing, which would pass for an empty script.
        struct stat st {};
        if (::stat(options.script->c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
            error = *options.script + ": " + port::fileReason(EISDIR);
            return nullptr;
        }
        errno = 0;
        auto file = std::make_unique<std::ifstream>(*options.script, std::ios::binary);
        if (!*file) {
            error = *options.script + ": " + port::fileReason(errno ? errno : ENOENT);
            return nullptr;
        }
        session->driver_ = std::make_shared<port::automation::ScriptDriver>(std::move(file), false, std::cout,
                                                                            std::cerr, *options.script);
    }
    // The device folder is made before anything else uses it; a folder that cannot be made ends the start.
    if (!makeFolderWithParents(deviceFolderOf(options), error))
        return nullptr;
    session->options_ = options;
    port::Screen::create(options.screenWidth, options.screenHeight, options.dpi);
    // The copies of the program on this device meet here; without it every copy runs as the first one.
    std::string why;
    if (!port::ipc::startSession(port::ipc::sessionFolder(deviceFolderOf(options)), &why))
        std::cerr << "tessarine: " << why << "; other copies of the program will not be noticed\n";
    return session;
}

void PortSession::startFirstCopy() {
    if (started_)
        return;
    started_ = true;
    startDevice(options_);
    port::Screen& screen = port::Screen::get();
    // Scripts always run headless: their times are virtual, so that a run is the same on every machine.
    bool headless = options_.headless || options_.script.has_value();
    if (!headless) {
        std::string why;
        std::string notice;
        if (auto window =
                port::SdlBackend::open(port::input::windowSystemInput(), options_.scale, &why, &notice)) {
            if (!notice.empty())
                std::cerr << "tessarine: " << notice << "\n";
            screen.setBackend(std::move(window));
            // In a window, cut, copy and paste reach the desktop's clipboard.
            port::clipboard::setDesktopHooks(&port::SdlBackend::desktopClipboardText,
                                             &port::SdlBackend::setDesktopClipboardText);
            headless_ = false;
            return;
        }
        std::cerr << "tessarine: no display; running headless\n";
    }
    // Headless runs start no program on the host: a link that is opened is only recorded for the dump.
    port::shell::setDesktopOpener(false);
    if (!driver_)
        driver_ = std::make_shared<port::automation::ScriptDriver>(std::cin, ::isatty(STDIN_FILENO) != 0,
                                                                   std::cout, std::cerr, "-");
    std::shared_ptr<port::automation::ScriptDriver> driver = driver_;
    screen.setBackend(
        std::make_unique<port::HeadlessBackend>([driver](DWORD timeoutMs) { driver->idle(timeoutMs); }));
}

} // namespace app
