#pragma once
// A window frame for the library's dialogs and sheets: a real AppFrame with
// a registry (playlists notifier, settings, an image picker of the test's
// choosing), a signed-in stand-in user and helpers to reach the top route.
#include "core/app_frame.h"
#include "core/navigator.h"
#include "core/service_registry.h"
#include "servicios/settings_notifier.h"
#include "support/signed_in.h"
#include "utils/playlists_controller.h"
#include "widgets/playlist_dialogs.h"
#include "widgets/snack_bar_host.h"

#include <QLabel>
#include <QtTest>

// Answers the path it was given (or nothing), and counts its calls.
class FixedImagePicker : public ImageFilePicker {
public:
    QString path;
    int calls = 0;
    QCoro::Task<QString> pickImage(QWidget*) override {
        ++calls;
        // A copy: the coroutine's return moves from what it is given.
        co_return QString(path);
    }
};

struct LibraryFrame {
    ServiceRegistry registry;
    std::shared_ptr<PlaylistsController> playlists = std::make_shared<PlaylistsController>();
    std::shared_ptr<SettingsNotifier> settings = std::make_shared<SettingsNotifier>();
    std::shared_ptr<FixedImagePicker> picker = std::make_shared<FixedImagePicker>();
    AppFrame frame;
    VexaServicePtr api = VexaService::create();

    explicit LibraryFrame(QSize size = QSize(1280, 720), const QString& userId = QStringLiteral("1")) {
        registry.addInstance(playlists);
        registry.addInstance(settings);
        registry.addInstance<ImageFilePicker>(picker);
        registry.attachTo(&frame);
        frame.resize(size);
        frame.navigator()->replaceFirst(new QLabel(QStringLiteral("inicio")));
        frame.show();
        setRootNavigator(frame.navigator());
        if (!userId.isEmpty()) signInAs(api, userId);
    }
    ~LibraryFrame() { setRootNavigator(nullptr); }

    AppNavigator* nav() const { return frame.navigator(); }
    template <class T>
    T* top() const {
        Route* r = nav()->top();
        return r && nav()->depth() > 1 ? qobject_cast<T*>(r->content()) : nullptr;
    }
    SnackBarHost* snacks() const { return frame.snackBars(); }
    // Waits until a snack bar with `text` is on display or queued after one.
    bool waitForSnack(const QString& text) {
        QStringList seen;
        QObject context;
        QObject::connect(snacks(), &SnackBarHost::shown, &context, [&seen](const QString& t) { seen << t; });
        if (snacks()->currentText() == text) return true;
        return waitUntil([&] {
            if (seen.contains(text)) return true;
            if (snacks()->currentText() != text && !snacks()->currentText().isEmpty() && snacks()->queuedCount() > 0)
                snacks()->hideCurrent();
            return snacks()->currentText() == text;
        });
    }
};
