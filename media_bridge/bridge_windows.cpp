// Windows side of the media controls bridge: the system media transport
// controls, reached through a media player object whose own command handling
// is switched off, so the controls show what the client tells them and the
// button presses come back to the client.
#include "vexa_media_bridge.h"

#include <QtGlobal>

#ifdef Q_OS_WIN
#include <windows.h>

#include <winrt/Windows.Foundation.h>
#include <winrt/Windows.Media.h>
#include <winrt/Windows.Media.Playback.h>
#include <winrt/Windows.Storage.Streams.h>

#include <string>

using namespace winrt;
using namespace winrt::Windows::Media;

namespace {
std::string& lastError() {
    static std::string text;
    return text;
}

std::wstring wide(const char* s) {
    if (!s || !*s) return {};
    const int n = MultiByteToWideChar(CP_UTF8, 0, s, -1, nullptr, 0);
    std::wstring out(n > 0 ? n - 1 : 0, L'\0');
    if (n > 1) MultiByteToWideChar(CP_UTF8, 0, s, -1, out.data(), n);
    return out;
}

// Button presses arrive on a system thread; they are handed to the thread
// that created the controls through its message queue.
constexpr UINT kPressMessage = WM_APP + 0x5a;
}  // namespace

struct VexaMediaControls {
    Playback::MediaPlayer player{nullptr};
    SystemMediaTransportControls smtc{nullptr};
    event_token token{};
    VexaMediaButtonCallback callback = nullptr;
    void* context = nullptr;
    DWORD ownerThread = 0;
    HWND sink = nullptr;
    bool enabled = true;
};

namespace {
LRESULT CALLBACK sinkProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == kPressMessage) {
        auto* c = reinterpret_cast<VexaMediaControls*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
        if (c && c->enabled && c->callback) c->callback(c->context, int(wParam));
        return 0;
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

HWND makeSink(VexaMediaControls* c) {
    static const wchar_t* kClass = L"VexaMediaBridgeSink";
    WNDCLASSW wc{};
    wc.lpfnWndProc = sinkProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = kClass;
    RegisterClassW(&wc);
    HWND hwnd = CreateWindowExW(0, kClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, nullptr);
    if (hwnd) SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(c));
    return hwnd;
}

int buttonOf(SystemMediaTransportControlsButton b) {
    switch (b) {
    case SystemMediaTransportControlsButton::Play: return VEXA_MEDIA_BUTTON_PLAY;
    case SystemMediaTransportControlsButton::Pause: return VEXA_MEDIA_BUTTON_PAUSE;
    case SystemMediaTransportControlsButton::Next: return VEXA_MEDIA_BUTTON_NEXT;
    case SystemMediaTransportControlsButton::Previous: return VEXA_MEDIA_BUTTON_PREVIOUS;
    case SystemMediaTransportControlsButton::FastForward: return VEXA_MEDIA_BUTTON_FAST_FORWARD;
    case SystemMediaTransportControlsButton::Rewind: return VEXA_MEDIA_BUTTON_REWIND;
    case SystemMediaTransportControlsButton::Stop: return VEXA_MEDIA_BUTTON_STOP;
    case SystemMediaTransportControlsButton::Record: return VEXA_MEDIA_BUTTON_RECORD;
    case SystemMediaTransportControlsButton::ChannelUp: return VEXA_MEDIA_BUTTON_CHANNEL_UP;
    case SystemMediaTransportControlsButton::ChannelDown: return VEXA_MEDIA_BUTTON_CHANNEL_DOWN;
    default: return -1;
    }
}

void writeMetadata(VexaMediaControls* c, const VexaMediaMetadata& m) {
    auto updater = c->smtc.DisplayUpdater();
    updater.Type(MediaPlaybackType::Music);
    auto music = updater.MusicProperties();
    music.Title(hstring(wide(m.title)));
    music.Artist(hstring(wide(m.artist)));
    music.AlbumTitle(hstring(wide(m.album)));
    music.AlbumArtist(hstring(wide(m.album_artist)));
    const std::wstring thumb = wide(m.thumbnail);
    if (thumb.empty()) {
        updater.Thumbnail(nullptr);
    } else {
        try {
            const bool isUrl = thumb.find(L"://") != std::wstring::npos;
            Windows::Foundation::Uri uri(isUrl ? thumb : L"file:///" + thumb);
            updater.Thumbnail(Windows::Storage::Streams::RandomAccessStreamReference::CreateFromUri(uri));
        } catch (...) {
            updater.Thumbnail(nullptr);
        }
    }
    updater.Update();
}

void writeTimeline(VexaMediaControls* c, const VexaMediaTimeline& t) {
    using std::chrono::milliseconds;
    SystemMediaTransportControlsTimelineProperties props;
    props.StartTime(milliseconds(t.start_ms));
    props.EndTime(milliseconds(t.end_ms));
    props.Position(milliseconds(t.position_ms));
    props.MinSeekTime(milliseconds(t.min_seek_ms));
    props.MaxSeekTime(milliseconds(t.has_max_seek ? t.max_seek_ms : t.end_ms));
    c->smtc.UpdateTimelineProperties(props);
}
}  // namespace

extern "C" {

int vexa_media_bridge_version(void) { return VEXA_MEDIA_BRIDGE_VERSION; }

const char* vexa_media_last_error(void) { return lastError().c_str(); }

int vexa_media_initialize(void) {
    lastError().clear();
    try {
        init_apartment(apartment_type::single_threaded);
    } catch (const hresult_error& e) {
        // Already initialised by the host in another mode: that is fine.
        if (e.code() != RPC_E_CHANGED_MODE) {
            lastError() = to_string(e.message());
            return 1;
        }
    }
    return 0;
}

VexaMediaControls* vexa_media_create(const VexaMediaMetadata* metadata, const VexaMediaTimeline* timeline,
                                     VexaMediaButtonCallback callback, void* context) {
    lastError().clear();
    auto* c = new VexaMediaControls();
    try {
        c->callback = callback;
        c->context = context;
        c->ownerThread = GetCurrentThreadId();
        c->sink = makeSink(c);
        c->player = Playback::MediaPlayer();
        c->player.CommandManager().IsEnabled(false);
        c->smtc = c->player.SystemMediaTransportControls();
        c->smtc.IsEnabled(true);
        c->smtc.IsPlayEnabled(true);
        c->smtc.IsPauseEnabled(true);
        c->smtc.IsNextEnabled(true);
        c->smtc.IsPreviousEnabled(true);
        c->smtc.IsStopEnabled(true);
        HWND sink = c->sink;
        c->token = c->smtc.ButtonPressed([sink](auto const&, SystemMediaTransportControlsButtonPressedEventArgs const& a) {
            const int button = buttonOf(a.Button());
            if (button >= 0 && sink) PostMessageW(sink, kPressMessage, WPARAM(button), 0);
        });
        if (metadata) writeMetadata(c, *metadata);
        if (timeline) writeTimeline(c, *timeline);
        c->smtc.PlaybackStatus(MediaPlaybackStatus::Paused);
        return c;
    } catch (const hresult_error& e) {
        lastError() = to_string(e.message());
    } catch (...) {
        lastError() = "error desconocido";
    }
    if (c->sink) DestroyWindow(c->sink);
    delete c;
    return nullptr;
}

void vexa_media_update_metadata(VexaMediaControls* c, const VexaMediaMetadata* metadata) {
    if (!c || !metadata || !c->enabled) return;
    try {
        writeMetadata(c, *metadata);
    } catch (...) {
    }
}

void vexa_media_update_timeline(VexaMediaControls* c, const VexaMediaTimeline* timeline) {
    if (!c || !timeline || !c->enabled) return;
    try {
        writeTimeline(c, *timeline);
    } catch (...) {
    }
}

void vexa_media_set_playback_status(VexaMediaControls* c, int status) {
    if (!c || !c->enabled) return;
    try {
        c->smtc.PlaybackStatus(status == VEXA_MEDIA_PLAYING ? MediaPlaybackStatus::Playing : MediaPlaybackStatus::Paused);
    } catch (...) {
    }
}

void vexa_media_disable(VexaMediaControls* c) {
    if (!c || !c->enabled) return;
    c->enabled = false;
    try {
        c->smtc.IsEnabled(false);
    } catch (...) {
    }
}

void vexa_media_destroy(VexaMediaControls* c) {
    if (!c) return;
    try {
        c->smtc.ButtonPressed(c->token);
        c->smtc.IsEnabled(false);
    } catch (...) {
    }
    if (c->sink) DestroyWindow(c->sink);
    delete c;
}
}
#endif
