#pragma once
#include "platform/notifier.h"

#include <QCoro/QCoroTask>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QElapsedTimer>
#include <QImage>
#include <QPixmap>
#include <QTimer>
#include <QVariantAnimation>
#include <QWidget>
#include <array>
#include <functional>

class VexaService;
class QScrollArea;
class QLabel;

// A text field of the sign-in card: label, an orange icon in front, a
// filled background without a frame line, white text.
class LoginField : public QLineEdit {
    Q_OBJECT
public:
    LoginField(const QString& label, const QString& icon, bool secret, QWidget* parent = nullptr);
};

// The full-width orange button of a page; while busy it is disabled and
// shows a small white spinner instead of its text.
class LoginActionButton : public QPushButton {
    Q_OBJECT
public:
    explicit LoginActionButton(const QString& text, QWidget* parent = nullptr);
    void setBusy(bool busy);
    bool isBusy() const { return m_busy; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_busy = false;
    QVariantAnimation m_spin;
};


// Three pages side by side that slide (350 ms, ease-out cubic) and can be
// swiped with the pointer.
class LoginPageView : public QWidget {
    Q_OBJECT
public:
    explicit LoginPageView(QWidget* parent = nullptr);
    void addPage(QWidget* page);
    int currentPage() const { return m_current; }
    void goToPage(int index, bool animate = true);
    int count() const { return int(m_pages.size()); }
    QWidget* page(int index) const { return m_pages[size_t(index)]; }
    // As high as the tallest page needs.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

Q_SIGNALS:
    void pageChanged(int index);

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void place(double offset);
    std::vector<QWidget*> m_pages;
    int m_current = 0;
    double m_offset = 0;  // in pages
    QVariantAnimation m_slide;
    bool m_dragging = false;
    QPoint m_pressPos;
    double m_pressOffset = 0;
};

// The sign-in, registration and recovery card shown while nobody is signed
// in. A successful sign-in or registration hands the saved session to the
// session gate through onLogin.
class LoginScreen : public QWidget {
    Q_OBJECT
public:
    using OnLogin = std::function<QCoro::Task<void>(QString token, QString userId)>;
    explicit LoginScreen(OnLogin onLogin, QWidget* parent = nullptr);
    ~LoginScreen() override;

    enum Page { SignIn = 0, Register = 1, Recover = 2 };
    LoginField* userField(Page page) const;
    LoginField* passwordField(Page page) const;
    LoginField* phoneField(Page page) const;
    LoginActionButton* actionButton(Page page) const { return m_actions[page]; }
    QPushButton* pageButton(Page page) const { return m_pageButtons[page]; }
    int currentPage() const { return m_pages->currentPage(); }
    bool isBusy() const { return m_busy; }
    double ambient() const { return m_t; }
    // The background moves (false while hidden or minimised, with reduced
    // visual effects and in economy mode).
    bool ambientRunning() const { return m_frame.isActive(); }
    bool logoGrowing() const { return m_logoGrow.state() == QAbstractAnimation::Running; }
    // Every frame costs a pass of the painting and the X server's copy of
    // its pixels, which is all the screen costs doing nothing: the dots move
    // ten times a second (a pixel or two a step), and the glow, whose step
    // repaints the whole window, moves every 2/3 s over a short run (each
    // step as small as at three a second over twice the run).
    static constexpr int kFrameMs = 100;      // the dots: 10 frames a second
    static constexpr int kGlowFrameMs = 666;  // the slow glow: 1.5 a second
    static constexpr int kAmbientPeriodMs = 12000;
    static constexpr int kDots = 24;  // the drifting dots
    // Two dots' boxes in a row are repainted as one rectangle while the
    // gap between them is at most this many pixels.
    static constexpr int kJoinSlack = 64 * 64;
    // One frame of the background as its timer gives it (tests step
    // `Clock` and call this instead of waiting for the timer).
    void ambientFrameForTests() { ambientTick(); }
    // How often the glow's picture was drawn (once per size: a frame only
    // copies the part of it where the glow stands then).
    int glowPicturesDrawn() const { return m_glowPictures; }
    QWidget* card() const { return m_card; }
    QScrollArea* scrollArea() const { return m_scroll; }

    // Slides to a page (350 ms, ease-out cubic).
    void _goToPage(int index) { m_pages->goToPage(index); }

Q_SIGNALS:
    // After every sign-in, registration or recovery attempt has ended.
    void actionFinished();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void submitCurrentPage();
    void onPageChanged(int index);
    // Starts or stops the background as visibility and settings say.
    void updateAmbient();
    void ambientTick();
    QRect cardRect() const;
    // Dot i's box at `t`, and the boxes of every dot moving between two.
    QRect dotBox(int i, double t) const;
    // The boxes of the dots whose drawing at `to` differs from what is on
    // screen (a dot that moved less than a drawn step is left alone).
    QRegion dotsRegion(double to) const;
    // What dot i looks like at `t`: its device pixel column, line and
    // sub-pixel step (two moments with the same key draw the same pixels).
    qint64 dotKey(int i, double t) const;
    // Where the window's corner stands in the glow's picture at `t`.
    QPoint glowOffset(double t) const;
    void paintGlow(QPainter& p, const QRect& area);
    // The picture of a dot of `radius` whose centre stands `phase`
    // kDotPhases-ths of a device pixel below a pixel's edge, drawn once.
    const QImage& dotPicture(int radius, int phase);
    QCoro::Task<void> _login();
    QCoro::Task<void> _register();
    QCoro::Task<void> _recover();
    void _cargarDatosGuardados();
    void setBusy(bool busy);
    void _showError(const QString& text);
    std::shared_ptr<VexaService> service() const;
    QWidget* buildPage(Page page);
    void placeCard();

    OnLogin m_onLogin;
    double m_t = 0;       // the dots' ambient value
    double m_glowT = 0;   // the ambient value the glow is drawn at
    double m_startT = 0;  // where the clock resumes after a pause
    QTimer m_frame;
    qint64 m_clockStartMs = 0;  // Clock time at which the background (re)started
    qint64 m_lastGlowMs = 0;
    // The glow over every place it moves to, drawn once for the screen's
    // size; a frame shows the window-sized part where the glow stands.
    QImage m_glow;
    int m_glowPictures = 0;
    QPixmap m_shadow;
    static constexpr int kDotPhases = 32;
    std::array<QImage, 4 * kDotPhases> m_dotPictures;
    // Each dot as it was last drawn: its key and the ambient value then.
    std::array<qint64, kDots> m_dotShownKey{};
    std::array<double, kDots> m_dotShownT{};
    qreal m_dotPicturesRatio = 0;  // the device pixel ratio they were drawn for
    QPointer<QWidget> m_watchedWindow;
    QPointer<NotifierBase> m_settings;
    QVariantAnimation m_logoGrow;
    bool m_busy = false;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_card = nullptr;
    QWidget* m_logo = nullptr;
    LoginPageView* m_pages = nullptr;
    QWidget* m_dots = nullptr;
    QWidget* m_links = nullptr;
    std::array<LoginActionButton*, 3> m_actions{};
    std::array<QPushButton*, 3> m_pageButtons{};
    // The three shared field contents: one field per page that shows it.
    std::array<LoginField*, 3> m_user{};
    std::array<LoginField*, 3> m_password{};
    std::array<LoginField*, 3> m_phone{};
};
