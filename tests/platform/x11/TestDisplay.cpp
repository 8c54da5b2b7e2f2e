/*
 * Runs the X11 tests' private display and plays another program on it. TestDisplay::start forks
 * Xvfb, learns its display number through a pipe, exports DISPLAY, then starts openbox and waits
 * until it really manages windows; stop ends both. The process ids, the display name and the ready
 * flag are file-wide state, and ForeignClient connects to that display name, so start has to
 * succeed before ForeignClient::shared is first called. ForeignClient keeps its live windows with
 * their press counts in one list. Its waits go through TestDisplay::waitFor, which keeps Qt events
 * running meanwhile.
 */
#include "TestDisplay.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QThread>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// 0 means there is no such process. end() puts it back to 0, so ending twice does nothing.
pid_t serverPid = 0;
pid_t wmPid = 0;
QByteArray displayName;
// Changes only when Xvfb fails to start; a successful start and stop() leave it as it is.
QString reason = QStringLiteral("not started");
bool ready = false;

// Gives the child's pid to the parent, or -1 when fork fails, which end() ignores. The child does
// not return from here: it becomes the program or exits with 127. `keepFd` is the one descriptor
// from 3 to 255 that the program inherits.
pid_t spawn(const std::vector<std::string>& args, int keepFd = -1)
{
    const pid_t pid = fork();
    if (pid != 0)
        return pid;
    // The server and the window manager go when the test process goes, however it ends.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    const int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    dup2(null, 2);
    // Without this the child would hold copies of the test process's sockets and pipes, and their
    // other ends would not see them close. It closes `null` too, which is no longer needed after
    // the dup2 calls.
    for (int fd = 3; fd < 256; ++fd)
        if (fd != keepFd)
            close(fd);
    std::vector<char*> argv;
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    // execvp finds the end of the arguments by this null pointer.
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    // _exit and not exit: the child must not run the exit handlers or flush the output buffers it
    // copied from the test process.
    _exit(127);
}

// Asks with SIGTERM and polls 100 times at 20 ms, so the process has about 2 s to leave before
// SIGKILL. waitpid also reaps it, so no zombie stays behind.
void end(pid_t& pid)
{
    if (pid <= 0)
        return;
    kill(pid, SIGTERM);
    for (int i = 0; i < 100; ++i) {
        if (waitpid(pid, nullptr, WNOHANG) == pid) {
            pid = 0;
            return;
        }
        usleep(20000);
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    pid = 0;
}

// The window manager has taken over the screen and manages windows: a probe window shows
// up in its client list. A window mapped while openbox is still starting up may be missed
// for good, so the probe is made again until one is taken.
bool windowManagerManages()
{
    xcb_connection_t* c = xcb_connect(displayName.constData(), nullptr);
    if (xcb_connection_has_error(c)) {
        // xcb_connect gives an object even when it fails, and that has to be released as well.
        xcb_disconnect(c);
        return false;
    }
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const char* name = "_NET_CLIENT_LIST_STACKING";
    // The 0 (only_if_exists off) makes the server create the atom if nobody has used the name yet,
    // so this works before openbox has set the property.
    xcb_intern_atom_reply_t* atom =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, std::strlen(name), name), nullptr);
    bool managed = false;
    QElapsedTimer clock;
    clock.start();
    while (atom && !managed && clock.elapsed() < 30000) {
        // Each round makes a fresh window and looks for it for 50 x 20 ms, about 1 s, before
        // giving it up for the next one. The 30 s limit is checked between rounds.
        const xcb_window_t probe = xcb_generate_id(c);
        xcb_create_window(c, XCB_COPY_FROM_PARENT, probe, screen->root, 0, 0, 10, 10, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
        xcb_map_window(c, probe);
        xcb_flush(c);
        for (int i = 0; i < 50 && !managed; ++i) {
            usleep(20000);
            xcb_get_property_reply_t* reply = xcb_get_property_reply(
                c, xcb_get_property(c, 0, screen->root, atom->atom, XCB_ATOM_WINDOW, 0, 4096),
                nullptr);
            if (reply) {
                const auto* windows =
                    static_cast<const xcb_window_t*>(xcb_get_property_value(reply));
                // The length is in bytes and a window id takes 4: 12 bytes are 3 windows. A
                // property that is not there yet has length 0, so the search finds nothing and the
                // loop goes on.
                const int count = xcb_get_property_value_length(reply) / 4;
                managed = std::find(windows, windows + count, probe) != windows + count;
            }
            std::free(reply);
        }
        xcb_destroy_window(c, probe);
        xcb_flush(c);
    }
    // Gone from the list before its id can be handed out again.
    for (bool listed = managed; listed && clock.elapsed() < 35000;) {
        usleep(20000);
        xcb_get_property_reply_t* reply = xcb_get_property_reply(
            c, xcb_get_property(c, 0, screen->root, atom->atom, XCB_ATOM_WINDOW, 0, 4096), nullptr);
        // Waits for an empty list, not just for the probe to leave it. A failed reply ends the
        // wait too.
        listed = reply && xcb_get_property_value_length(reply) > 0;
        std::free(reply);
    }
    std::free(atom);
    xcb_disconnect(c);
    return managed;
}

// Checks that a window manager has announced itself: the root property must hold exactly one
// window id, 4 bytes. This can be true before it takes windows on, which is why start() goes on to
// windowManagerManages. Each call opens and closes its own connection.
bool windowManagerRuns()
{
    xcb_connection_t* c = xcb_connect(displayName.constData(), nullptr);
    bool runs = false;
    if (!xcb_connection_has_error(c)) {
        xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
        const char* name = "_NET_SUPPORTING_WM_CHECK";
        xcb_intern_atom_reply_t* atom =
            xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, std::strlen(name), name), nullptr);
        if (atom) {
            xcb_get_property_reply_t* reply = xcb_get_property_reply(
                c, xcb_get_property(c, 0, screen->root, atom->atom, XCB_ATOM_WINDOW, 0, 1),
                nullptr);
            runs = reply && xcb_get_property_value_length(reply) == 4;
            std::free(reply);
            std::free(atom);
        }
    }
    xcb_disconnect(c);
    return runs;
}

// Starts Xvfb with `options` after its -displayfd, and gives its display name (empty when it
// does not start within 15 s; then it is ended).
QByteArray startXvfb(std::vector<std::string> options, pid_t* pid)
{
    int fds[2];
    if (pipe(fds) != 0)
        return {};
    // The descriptor keeps its number across fork and exec, so the child can be told it as text;
    // spawn leaves just this one open.
    std::vector<std::string> args { "Xvfb", "-displayfd", std::to_string(fds[1]) };
    args.insert(args.end(), options.begin(), options.end());
    *pid = spawn(args, fds[1]);
    // With our copy of the write end closed, a server that dies gives end of file in the loop
    // below, and not silence until the time is up.
    close(fds[1]);
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 15000 && poll(&p, 1, 15000 - int(clock.elapsed())) > 0) {
        char ch = 0;
        // The server writes its number and a newline: '9', '9', '\n' gives "99" and the name
        // ":99". End of file or an error also ends the reading.
        if (read(fds[0], &ch, 1) != 1 || ch == '\n')
            break;
        number += ch;
    }
    close(fds[0]);
    if (number.empty()) {
        end(*pid);
        return {};
    }
    return QByteArray(":") + QByteArray::fromStdString(number);
}

} // namespace

namespace TestDisplay {

// `why` is written only on failure and may be null. True means that the server runs; a missing
// window manager is printed but does not change the result.
bool start(int width, int height, QString* why)
{
    const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
    // -noreset matters because windowManagerRuns connects and leaves again and again: without it
    // the server would reset whenever its last client went.
    displayName = startXvfb({ "-screen", "0", screen, "-nolisten", "tcp", "-noreset" }, &serverPid);
    if (displayName.isEmpty()) {
        reason = QStringLiteral("Xvfb could not start");
        if (why)
            *why = reason;
        return false;
    }
    // Has to come before openbox is spawned, since openbox and the later xdotool and wmctrl runs
    // find the display through the inherited environment.
    setenv("DISPLAY", displayName.constData(), 1);

    wmPid = spawn({"openbox", "--sm-disable"});
    QElapsedTimer clock;
    clock.start();
    while (!windowManagerRuns() && clock.elapsed() < 30000)
        usleep(50000);
    // The window manager is a dependency of the tests: without it they fail, not skip.
    if (!windowManagerRuns() || !windowManagerManages())
        fprintf(stderr, "openbox did not start on %s\n", displayName.constData());
    ready = true;
    return true;
}

// Leaves DISPLAY, name() and available() untouched, so it can run beside the main server. The
// caller keeps the pid and hands it to endBare.
QByteArray startBare(pid_t* pid)
{
    return startXvfb({ "-screen", "0", "320x240x24", "-nolisten", "tcp" }, pid);
}

void endBare(pid_t* pid)
{
    end(*pid);
}

void stop()
{
    // The window manager goes first, while its server is still there.
    end(wmPid);
    end(serverPid);
    ready = false;
}

bool available()
{
    return ready;
}

QString whyUnavailable()
{
    return reason;
}

QByteArray name()
{
    return displayName;
}

// `command` must not be empty, its first entry being the program. Blocks for up to 10 s without
// running the Qt event loop, so signals caused by the command arrive only in a later waitFor or
// settle. `output` is filled whenever the program finished, even with an exit code other than 0.
bool run(const QStringList& command, QString* output)
{
    QProcess process;
    process.start(command.front(), command.mid(1));
    if (!process.waitForFinished(10000)) {
        fprintf(stderr, "timed out: %s\n", qPrintable(command.join(QLatin1Char(' '))));
        process.kill();
        process.waitForFinished(1000);
        return false;
    }
    if (output)
        *output = QString::fromUtf8(process.readAllStandardOutput());
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

bool waitFor(const std::function<bool()>& condition, int milliseconds)
{
    QElapsedTimer clock;
    clock.start();
    while (true) {
        // Events come before the check, and the check before the clock, so the condition is tested
        // at least once even with 0 ms, and one that holds at the last moment still counts.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        if (condition())
            return true;
        if (clock.elapsed() > milliseconds)
            return false;
        QThread::msleep(5);
    }
}

// Runs the full time whatever happens, which is how a test gives an unwanted event the chance to
// show up.
void settle(int milliseconds)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < milliseconds) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(5);
    }
}

} // namespace TestDisplay

ForeignClient& ForeignClient::shared()
{
    // Made at the first call, and connects then to whatever name() gives.
    static ForeignClient client;
    return client;
}

void ForeignClient::destroyAll()
{
    // The ids are copied because the wait below still needs them. With no windows the wait ends at
    // its first check. Windows that own selections are not in presses_ and outlive this call.
    std::vector<xcb_window_t> windows;
    for (const auto& [window, count] : presses_)
        windows.push_back(window);
    for (xcb_window_t window : windows)
        xcb_destroy_window(c_, window);
    xcb_flush(c_);
    TestDisplay::waitFor([&] {
        const auto list = stacking();
        return std::none_of(windows.begin(), windows.end(), [&](xcb_window_t w) {
            return std::find(list.begin(), list.end(), w) != list.end();
        });
    });
    presses_.clear();
}

// Viewable means that the window and all its ancestors are mapped, so for a managed window its
// frame is up too. It works for any client's window; one that no longer exists gives false.
bool ForeignClient::viewable(xcb_window_t window)
{
    xcb_get_window_attributes_reply_t* a =
        xcb_get_window_attributes_reply(c_, xcb_get_window_attributes(c_, window), nullptr);
    const bool result = a && a->map_state == XCB_MAP_STATE_VIEWABLE;
    std::free(a);
    return result;
}

ForeignClient::ForeignClient()
{
    c_ = xcb_connect(TestDisplay::name().constData(), nullptr);
    root_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root;
}

ForeignClient::~ForeignClient()
{
    xcb_disconnect(c_);
}

// Creates the atom when the name is new. Each call waits for the server's answer; XCB_ATOM_NONE
// stands for a failed one.
xcb_atom_t ForeignClient::atom(const char* name)
{
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(c_, xcb_intern_atom(c_, 0, std::strlen(name), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

// Reads up to 4096 values. A missing property, one of another format or a window that is gone all
// give an empty list, so callers cannot tell these apart.
std::vector<uint32_t> ForeignClient::property32(xcb_window_t window, const char* name)
{
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        c_, xcb_get_property(c_, 0, window, atom(name), XCB_GET_PROPERTY_TYPE_ANY, 0, 4096),
        nullptr);
    std::vector<uint32_t> values;
    if (reply && reply->format == 32) {
        const auto* data = static_cast<const uint32_t*>(xcb_get_property_value(reply));
        values.assign(data, data + xcb_get_property_value_length(reply) / 4);
    }
    std::free(reply);
    return values;
}

std::vector<xcb_window_t> ForeignClient::stacking()
{
    return property32(root_, "_NET_CLIENT_LIST_STACKING");
}

xcb_window_t ForeignClient::create(const Options& options)
{
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c_)).data;
    const xcb_window_t id = xcb_generate_id(c_);
    // The values must stand in the order of their mask bits: back pixel, then event mask. Without
    // selectButtons the server reports no presses here and presses() stays 0.
    const uint32_t values[] = {screen->white_pixel,
                               XCB_EVENT_MASK_STRUCTURE_NOTIFY |
                                   (options.selectButtons ? uint32_t(XCB_EVENT_MASK_BUTTON_PRESS) : 0u)};
    const QRect& r = options.frame;
    xcb_create_window(c_, XCB_COPY_FROM_PARENT, id, root_, r.x(), r.y(), r.width(), r.height(), 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                      XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK, values);
    // Position and size given by the user: the window manager puts the frame there.
    uint32_t hints[18] = {};
    // Marks position and size as given by both the user and the program. For a frame of QRect(100,
    // 50, 300, 200) the array begins 15, 100, 50, 300, 200; the rest stays 0 and unflagged.
    hints[0] = 1 | 2 | 4 | 8;
    hints[1] = r.x();
    hints[2] = r.y();
    hints[3] = r.width();
    hints[4] = r.height();
    xcb_change_property(c_, XCB_PROP_MODE_REPLACE, id, XCB_ATOM_WM_NORMAL_HINTS,
                        XCB_ATOM_WM_SIZE_HINTS, 32, 18, hints);
    // WM_CLASS is two strings parted by a NUL, so the length has to come from size(): strlen would
    // stop after "foreign", at 7 of the 15 bytes.
    xcb_change_property(c_, XCB_PROP_MODE_REPLACE, id, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                        options.wmClass.size(), options.wmClass.constData());
    if (options.pid) {
        const uint32_t pid = options.pid;
        xcb_change_property(c_, XCB_PROP_MODE_REPLACE, id, atom("_NET_WM_PID"), XCB_ATOM_CARDINAL,
                            32, 1, &pid);
    }
    if (!options.type.isEmpty()) {
        const xcb_atom_t type = atom(options.type.constData());
        xcb_change_property(c_, XCB_PROP_MODE_REPLACE, id, atom("_NET_WM_WINDOW_TYPE"),
                            XCB_ATOM_ATOM, 32, 1, &type);
    }
    if (!options.strut.empty())
        xcb_change_property(c_, XCB_PROP_MODE_REPLACE, id, atom("_NET_WM_STRUT_PARTIAL"),
                            XCB_ATOM_CARDINAL, 32, options.strut.size(), options.strut.data());
    // Mapped only after all properties are set, because the window manager reads them when it
    // takes the window on.
    xcb_map_window(c_, id);
    xcb_flush(c_);
    presses_.emplace_back(id, 0);
    // The id is returned even when this wait runs out after 4 s; a caller who depends on the
    // window being shown has to check it.
    TestDisplay::waitFor([&] {
        pump();
        const auto list = stacking();
        return std::find(list.begin(), list.end(), id) != list.end() && viewable(id);
    });
    return id;
}

void ForeignClient::destroy(xcb_window_t window)
{
    // Taken off the list first, so a later destroyAll does not destroy or wait for it again.
    std::erase_if(presses_, [&](const auto& entry) { return entry.first == window; });
    xcb_destroy_window(c_, window);
    xcb_flush(c_);
    TestDisplay::waitFor([&] {
        const auto list = stacking();
        return std::find(list.begin(), list.end(), window) == list.end();
    });
}

void ForeignClient::pump()
{
    while (xcb_generic_event_t* event = xcb_poll_for_event(c_)) {
        // The top bit only marks events sent by another client, so it is masked off before
        // comparing the type. Everything other than a press is just freed.
        if ((event->response_type & 0x7f) == XCB_BUTTON_PRESS) {
            const auto* press = reinterpret_cast<xcb_button_press_event_t*>(event);
            for (auto& [window, count] : presses_)
                if (window == press->event)
                    ++count;
        }
        std::free(event);
    }
}

// Counts what has reached the connection by now, without waiting for more. A window not on the
// list gives 0.
int ForeignClient::presses(xcb_window_t window)
{
    pump();
    for (const auto& [w, count] : presses_)
        if (w == window)
            return count;
    return 0;
}

// Climbs from the client to the window whose parent is the root: for client in frame in root, the
// second pass stops with `current` at the frame. A window directly under the root is its own
// frame. Sixteen levels bound the climb, and a window that vanishes gives an empty rectangle.
QRect ForeignClient::frameOf(xcb_window_t window)
{
    xcb_window_t current = window;
    for (int i = 0; i < 16; ++i) {
        xcb_query_tree_reply_t* tree =
            xcb_query_tree_reply(c_, xcb_query_tree(c_, current), nullptr);
        if (!tree)
            return {};
        const xcb_window_t parent = tree->parent;
        std::free(tree);
        if (parent == root_)
            break;
        current = parent;
    }
    xcb_get_geometry_reply_t* g =
        xcb_get_geometry_reply(c_, xcb_get_geometry(c_, current), nullptr);
    if (!g)
        return {};
    // X leaves the border out of width and height, so it is added on both sides: 300 wide with a
    // border of 1 makes 302.
    const QRect frame(g->x, g->y, g->width + 2 * g->border_width, g->height + 2 * g->border_width);
    std::free(g);
    return frame;
}

void ForeignClient::ownSelection(const char* name, bool own)
{
    // A name seen for the first time gets 0 here, meaning not owned. Asking again for the present
    // state sends no new ownership request.
    xcb_window_t& owner = owners_[name];
    if (own && !owner) {
        owner = xcb_generate_id(c_);
        xcb_create_window(c_, XCB_COPY_FROM_PARENT, owner, root_, -10, -10, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                          XCB_COPY_FROM_PARENT, 0, nullptr);
        xcb_set_selection_owner(c_, owner, atom(name), XCB_CURRENT_TIME);
    } else if (!own && owner) {
        // The server drops a selection's owner when the owning window is destroyed, so nothing
        // else is needed to release it.
        xcb_destroy_window(c_, owner);
        owner = 0;
    }
    xcb_flush(c_);
}

// Takes only the selection; nothing is composited. The state stays for the whole process and
// destroyAll does not reset it, so a test that switches it on has to switch it off.
void ForeignClient::setCompositing(bool on)
{
    if (on && !cmOwner_) {
        cmOwner_ = xcb_generate_id(c_);
        xcb_create_window(c_, XCB_COPY_FROM_PARENT, cmOwner_, root_, -10, -10, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
        xcb_set_selection_owner(c_, cmOwner_, atom("_NET_WM_CM_S0"), XCB_CURRENT_TIME);
    } else if (!on && cmOwner_) {
        xcb_destroy_window(c_, cmOwner_);
        cmOwner_ = 0;
    }
    xcb_flush(c_);
}
