// Shortcuts on X11 (and for X11 programs under XWayland): passive grabs on the root window, which
// take only the grabbed combinations, so that every other key reaches the focused program.
#include <xcb/xcb.h>

#include <QAbstractNativeEventFilter>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <algorithm>
#include <cstdlib>
#include <memory>

#include "platform/qt/global_key_rules.h"
#include "platform/qt/global_keys.h"

namespace quellon::qt {
namespace {

// At QtWarningMsg, the qCDebug lines below appear only when this category is switched on through
// the logging rules.
Q_LOGGING_CATEGORY(lcKeys, "quellon.keys", QtWarningMsg)

constexpr std::uint32_t kNumLockKeysym = 0xff7f;
constexpr std::uint32_t kScrollLockKeysym = 0xff14;
// This is the X error a grab gets when another client already holds the same key in the same
// state.
constexpr std::uint8_t kBadAccess = 10;
// The eight modifiers of an event's state; above them, mouse buttons and the keyboard group.
constexpr std::uint16_t kModifierBits = 0xff;

// xcb hands replies and errors back as malloc'd memory, which the caller frees with free.
template <typename T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

// One state of one key held by this program.
struct Grab {
    std::uint8_t keycode;
    // This is the full modifier mask sent to the server, lock bits included. Pressed compares it
    // against the event's low eight bits.
    std::uint16_t state;
    std::size_t key;  // into bound_
};

// The class is also a native event filter, privately, so only Qt calls its filter. Grabs are made
// on the root window, and their presses are taken from Qt's event stream before any widget sees
// them.
class X11GlobalKeys final : public GlobalKeys, private QAbstractNativeEventFilter {
  public:
    X11GlobalKeys(xcb_connection_t* connection, xcb_window_t root)
        : connection_(connection), root_(root) {
        // From here on, every xcb event in the application passes through nativeEventFilter.
        QCoreApplication::instance()->installNativeEventFilter(this);
    }

    // Before the application: the connection is Qt's.
    ~X11GlobalKeys() override {
        // The filter goes first, so no press arrives while the grabs are being released. The flush
        // is needed because xcb_ungrab_key only queues its request.
        QCoreApplication::instance()->removeNativeEventFilter(this);
        ReleaseAll();
        xcb_flush(connection_);
    }

    // Every earlier grab and all repeat state are dropped before the new list is grabbed. TakeEach
    // gets, for each index, GrabKey's reason or an empty string.
    void Bind(const std::vector<GlobalKey>& keys) override {
        ReleaseAll();
        bound_ = keys;
        // The keymap is read once and shared by every key of this Bind.
        const Keyboard keyboard = ReadKeyboard();
        // A copy: a handler told of the outcome may bind anew.
        const std::vector<GlobalKey> asked = bound_;
        TakeEach(*this, asked, [&](std::size_t index) { return GrabKey(index, keyboard); });
        // The ungrabs queued by ReleaseAll and by rolled-back keys are sent here.
        xcb_flush(connection_);
    }

  private:
    struct Keyboard {
        std::vector<std::uint32_t> keysyms;
        KeyboardMapping mapping;
        // This starts as CapsLock; ReadKeyboard adds whichever modifiers carry NumLock and
        // ScrollLock.
        std::uint16_t locks = kLockMask;
    };

    // If no keyboard mapping comes back, the result has no keysyms and only CapsLock as a lock. If
    // no modifier map comes back, the keysyms are kept and the locks stay CapsLock alone.
    Keyboard ReadKeyboard() const {
        Keyboard keyboard;
        const xcb_setup_t* setup = xcb_get_setup(connection_);
        // The keycode range is inclusive: keycodes 8 to 255 give 248.
        const auto count = static_cast<std::uint8_t>(setup->max_keycode - setup->min_keycode + 1);
        const Reply<xcb_get_keyboard_mapping_reply_t> map(
            xcb_get_keyboard_mapping_reply(
                connection_, xcb_get_keyboard_mapping(connection_, setup->min_keycode, count),
                nullptr),
            &std::free);
        const Reply<xcb_get_modifier_mapping_reply_t> modifiers(
            xcb_get_modifier_mapping_reply(connection_, xcb_get_modifier_mapping(connection_),
                                           nullptr),
            &std::free);
        if (!map) return keyboard;
        const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(map.get());
        keyboard.keysyms.assign(syms, syms + xcb_get_keyboard_mapping_keysyms_length(map.get()));
        keyboard.mapping = {setup->min_keycode, map->keysyms_per_keycode, keyboard.keysyms};
        if (!modifiers) return keyboard;
        // The server's keycodes for each of the eight modifiers, in modifier order.
        const std::span<const std::uint8_t> modifierMap(
            xcb_get_modifier_mapping_keycodes(modifiers.get()),
            static_cast<std::size_t>(xcb_get_modifier_mapping_keycodes_length(modifiers.get())));
        // NumLock and ScrollLock sit on whichever modifier the keymap gives them.
        for (const std::uint32_t lock : {kNumLockKeysym, kScrollLockKeysym}) {
            std::vector<std::uint8_t> keycodes;
            for (const KeyPlace& place : KeysTyping(lock, keyboard.mapping))
                keycodes.push_back(place.keycode);
            // The lock's keycodes are looked up in the modifier map, and whatever modifier bit
            // ModifierHolding finds is added to the locks.
            keyboard.locks |= ModifierHolding(keycodes, modifierMap);
        }
        return keyboard;
    }

    // Grabs bound_[index] in every lock state; why not, or empty when taken.
    std::string GrabKey(std::size_t index, const Keyboard& keyboard) {
        const QKeyCombination keys = bound_[index].keys;
        const std::uint32_t keysym = KeysymOf(keys);
        // A keysym of 0 means X has no name for the Qt key.
        if (keysym == 0) return kNoSuchKey;
        const std::vector<KeyPlace> places = KeysTyping(keysym, keyboard.mapping);
        // The keysym exists but no key on this keymap types it.
        if (places.empty()) return kNotOnKeyboard;
        const std::uint16_t modifiers = X11ModifiersOf(keys.keyboardModifiers());
        constexpr std::uint16_t kCtrlAlt = kControlMask | kMod1Mask;
        const bool switches = std::ranges::any_of(places, [&](const KeyPlace& place) {
            return SwitchesConsole(place.keycode, keyboard.mapping);
        });
        if ((modifiers & kCtrlAlt) == kCtrlAlt && switches) return kSwitchesConsole;
        std::vector<Grab> asked;
        std::vector<xcb_void_cookie_t> cookies;
        for (const KeyPlace& place : places) {
            // A keysym on a key's shifted level needs Shift in the grab as well as the asked
            // modifiers.
            const auto shift = static_cast<std::uint16_t>(place.shifted ? kShiftMask : 0);
            // X matches a grab's state exactly, so each state WithEveryLock gives gets its own
            // grab. Without them, the shortcut would miss whenever NumLock or CapsLock is on.
            for (const std::uint16_t state :
                 WithEveryLock(static_cast<std::uint16_t>(modifiers | shift), keyboard.locks)) {
                asked.push_back({place.keycode, state, index});
                // Asynchronous modes keep the keyboard and pointer from freezing while a grab is
                // active.
                cookies.push_back(xcb_grab_key_checked(connection_, 0, root_, state, place.keycode,
                                                       XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
            }
        }
        // All asked at once, answered in one round trip.
        std::string why;
        // why keeps the reason of the last grab that failed.
        for (std::size_t i = 0; i < cookies.size(); ++i) {
            const Reply<xcb_generic_error_t> error(xcb_request_check(connection_, cookies[i]),
                                                   &std::free);
            if (!error) {
                grabs_.push_back(asked[i]);
                continue;
            }
            qCDebug(lcKeys) << "grab of keycode" << int{asked[i].keycode} << "state"
                            << asked[i].state << "failed with X error" << error->error_code;
            // BadAccess means another program holds that key and state; any other error is
            // reported as kNoSuchKey.
            why = error->error_code == kBadAccess ? kHeldElsewhere : kNoSuchKey;
        }
        // Half a shortcut would fire in some lock states only: all of it or nothing.
        if (!why.empty()) {
            // This key's grabs were appended last in this call, so popping from the back until
            // another key's grab appears removes exactly them.
            while (!grabs_.empty() && grabs_.back().key == index) {
                xcb_ungrab_key(connection_, grabs_.back().keycode, root_, grabs_.back().state);
                grabs_.pop_back();
            }
        }
        return why;
    }

    void ReleaseAll() {
        for (const Grab& grab : grabs_)
            xcb_ungrab_key(connection_, grab.keycode, root_, grab.state);
        grabs_.clear();
        // Repeat state from the old grabs must not suppress the first press of a new one.
        repeats_ = {};
    }

    // Returning true consumes the event so Qt never sees it; returning false passes it on.
    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
        if (type != "xcb_generic_event_t") return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        // The top bit marks an event sent by a client, and it is masked off so those events match
        // too.
        switch (event->response_type & ~0x80) {
            case XCB_KEY_PRESS:
                return Pressed(*static_cast<const xcb_key_press_event_t*>(message));
            case XCB_KEY_RELEASE: {
                const auto& release = *static_cast<const xcb_key_release_event_t*>(message);
                // Releases of this program's grabs come on the root window and are consumed; all
                // other releases go to Qt.
                if (release.event != root_) return false;
                repeats_.Release(release.detail, release.time);
                return true;
            }
            case XCB_MAPPING_NOTIFY: {
                // Keys moved on the keyboard: the grabs follow the keysyms.
                const auto& change = *static_cast<const xcb_mapping_notify_event_t*>(message);
                // Pointer remaps are ignored. Rebinding the same list reads the new keymap, and
                // returning false lets Qt update its own.
                if (change.request != XCB_MAPPING_POINTER && !bound_.empty()) Bind(bound_);
                return false;
            }
            default:
                return false;
        }
    }

    bool Pressed(const xcb_key_press_event_t& press) {
        if (press.event != root_) return false;
        // The mouse-button and keyboard-group bits above the modifiers are dropped, so a held
        // button does not spoil the match.
        const auto state = static_cast<std::uint16_t>(press.state & kModifierBits);
        for (const Grab& grab : grabs_) {
            if (grab.keycode != press.detail || grab.state != state) continue;
            // activated is called only when repeats_ counts this as a new press. Either way, the
            // grabbed press is consumed.
            if (repeats_.Press(press.detail, press.time) && activated) {
                const std::string id = bound_[grab.key].id;  // the handler may bind anew
                activated(id);
            }
            return true;
        }
        return false;
    }

    xcb_connection_t* connection_;
    xcb_window_t root_;
    std::vector<GlobalKey> bound_;
    // Grabs are stored in the order they were taken, each pointing at its key in bound_.
    std::vector<Grab> grabs_;
    RepeatFilter repeats_;
};

}  // namespace

// Returns nullptr when the application is not on X11, when there is no connection or when there is
// no screen. The grabs go on the first screen's root window.
std::unique_ptr<GlobalKeys> MakeX11GlobalKeys(QWidget&) {
    const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (!connection) return nullptr;
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    if (!screen) return nullptr;
    return std::make_unique<X11GlobalKeys>(connection, screen->root);
}

}  // namespace quellon::qt
