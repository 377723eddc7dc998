/*
 * Turns JSON from the server into two dark sheets, one listing people and one listing comments,
 * each with its own model, delegate and list view. ConnectionsSheet starts in a waiting state;
 * showAnswer ends it with a text or a filled list, and a click or Enter then runs through activate
 * to the personChosen signal. CommentsSheet is filled from outside through setComments and only
 * reports wishes, as sendRequested and deleteRequested. Both sheets keep their own list beside the
 * copy in the model, and a row number is used as an index into both.
 */
#include "screens/profile_sheets.h"
#include "core/navigator.h"
#include "theme/app_colors.h"
#include "theme/app_icons.h"
#include "theme/app_theme.h"
#include "widgets/plain_text.h"
#include "widgets/profile_parts.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QProgressBar>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QVBoxLayout>

namespace profile_sheets {
// Each field has an order of fallbacks. With only username "ana", name and identity are ana and
// the handle is @ana; with only userId "7", the name is Usuario and the handle @7. An empty map
// still gives a person, with an empty identity, who is listed but cannot be chosen.
Person personOf(const Json& map) {
    Person p;
    // A key that is not present reads as an empty string, so missing and empty fields take the
    // same fallback.
    const auto text = [&](const char* key) {
        const Json* v = json::present(map, key);
        return v ? json::text(*v) : QString();
    };
    const QString username = text("username");
    p.name = text("nombre");
    if (p.name.isEmpty()) p.name = username;
    if (p.name.isEmpty()) p.name = QStringLiteral("Usuario");
    p.identity = text("userId");
    if (p.identity.isEmpty()) p.identity = username;
    p.handle = QStringLiteral("@") + (username.isEmpty() ? p.identity : username);
    p.avatarUrl = text("avatarUrl");
    return p;
}
}  // namespace profile_sheets

namespace {
// The parent owns the button. The radius of 20 is half the fixed side of 40, which makes the
// background a circle, so the two change together. The button has no text, so name is both its
// tooltip and what a screen reader says.
QToolButton* iconButton(const QString& icon, const QString& name, QWidget* parent) {
    auto* b = new QToolButton(parent);
    b->setIcon(AppIcons::icon(icon, Qt::white, 22));
    b->setIconSize(QSize(22, 22));
    b->setFixedSize(40, 40);
    b->setToolTip(name);
    b->setAccessibleName(name);
    b->setCursor(Qt::PointingHandCursor);
    b->setStyleSheet(QStringLiteral("QToolButton{background:rgba(255,255,255,0.08);border:none;border-radius:20px;}"
                                    "QToolButton:hover,QToolButton:focus{background:rgba(255,255,255,0.2);}"));
    return b;
}

// The rectangle reaches 24 pixels below the widget, as much as the corner radius, so the lower
// round corners are clipped away and only the top ones show.
void paintSheet(QWidget* w) {
    QPainter p(w);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgba(0xFF101219));
    p.drawRoundedRect(QRectF(w->rect()).adjusted(0, 0, 0, 24), 24, 24);
}

// PersonDelegate reads the people list directly by row, so the list and the rows known to the view
// must agree; reset is what keeps them so.
class PeopleModel : public QAbstractListModel {
public:
    using QAbstractListModel::QAbstractListModel;
    QList<profile_sheets::Person> people;
    // A model reset makes the view forget its current row and selection, which is why showAnswer
    // picks a row again afterwards.
    void reset(const QList<profile_sheets::Person>& list) {
        beginResetModel();
        people = list;
        endResetModel();
    }
    // Rows of a flat list have no children, so a valid parent has 0 rows.
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(people.size()); }
    // The delegate does not use these roles. The display role lets the view find a row by typed
    // letters, and the accessible role reads as "Ana, @ana".
    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid()) return {};
        const auto& person = people.at(index.row());
        if (role == Qt::DisplayRole) return person.name;
        if (role == Qt::AccessibleTextRole) return person.name + QStringLiteral(", ") + person.handle;
        return {};
    }
    // A person without an identity stays enabled but cannot be selected, the same condition that
    // makes ConnectionsSheet::activate refuse the row.
    Qt::ItemFlags flags(const QModelIndex& index) const override {
        if (!index.isValid()) return Qt::NoItemFlags;
        Qt::ItemFlags f = Qt::ItemIsEnabled;
        if (!people.at(index.row()).identity.isEmpty()) f |= Qt::ItemIsSelectable;
        return f;
    }
};

class PersonDelegate : public QStyledItemDelegate {
public:
    PersonDelegate(PeopleModel* model, QObject* parent) : QStyledItemDelegate(parent), m_model(model) {}
    // Of the 68 pixels the card takes 64; paint leaves the last 4 free as the gap to the next row.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override {
        return QSize(option.rect.width(), 68);
    }
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const auto& person = m_model->people.at(index.row());
        // The view hands the same painter to the next row, so pen, brush, font and hints are put
        // back by the restore at the end.
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        const QRect r = option.rect.adjusted(0, 0, 0, -4);
        const bool focused = option.state & (QStyle::State_HasFocus | QStyle::State_Selected);
        p->setPen(focused ? QPen(AppColors::primary, 1.5) : Qt::NoPen);
        p->setBrush(QColor(255, 255, 255, 12));
        p->drawRoundedRect(QRectF(r).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
        // The circle has a radius of 23 after a margin of 12. QRect::center gives a whole pixel,
        // 31 for a card of 64 starting at 0, and the half brings it midway between the first and
        // last pixel row.
        const QPointF c(r.left() + 12 + 23, r.center().y() + 0.5);
        p->setPen(Qt::NoPen);
        p->setBrush(AppColors::primary);
        p->drawEllipse(c, 23, 23);
        p->setPen(AppColors::_getContrastingTextColor(AppColors::primary));
        p->setFont(AppFonts::font(18, 800));
        p->drawText(QRectF(c.x() - 23, c.y() - 23, 46, 46), Qt::AlignCenter, profile_parts::initialOf(person.name));
        // The text begins after the margin, the 46 pixel circle and a gap, 70 pixels in, and stops
        // 40 before the right edge to leave room for the chevron. A card 360 wide starting at 0
        // gives x = 70 and w = 359 - 40 - 70 = 249.
        const int x = r.left() + 12 + 46 + 12;
        const int w = r.right() - 40 - x;
        p->setPen(Qt::white);
        p->setFont(AppFonts::font(14, 700));
        p->drawText(QRect(x, r.top() + 12, w, 20), Qt::AlignLeft | Qt::AlignVCenter,
                    p->fontMetrics().elidedText(person.name, Qt::ElideRight, w));
        p->setPen(QColor(255, 255, 255, 150));
        p->setFont(AppFonts::font(12, 400));
        p->drawText(QRect(x, r.top() + 33, w, 18), Qt::AlignLeft | Qt::AlignVCenter,
                    p->fontMetrics().elidedText(person.handle, Qt::ElideRight, w));
        p->drawPixmap(r.right() - 32, r.center().y() - 11,
                      AppIcons::pixmap(QStringLiteral("chevron-right"), QColor(255, 255, 255, 170), 22));
        p->restore();
    }

private:
    PeopleModel* m_model;
};

class PeopleList : public QListView {
public:
    std::function<void(int)> onActivate;
    using QListView::QListView;

protected:
    // The base class handles the release first, so the view has finished with the event before the
    // callback, which can lead to the sheet closing. A release over empty space gives an invalid
    // index and is ignored.
    void mouseReleaseEvent(QMouseEvent* e) override {
        QListView::mouseReleaseEvent(e);
        const QModelIndex i = indexAt(e->position().toPoint());
        if (e->button() == Qt::LeftButton && i.isValid() && onActivate) onActivate(i.row());
    }
    // Both Enter keys are used up here when there is a current row; otherwise the key goes on to
    // QListView like the rest.
    void keyPressEvent(QKeyEvent* e) override {
        if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && currentIndex().isValid() && onActivate) {
            onActivate(currentIndex().row());
            return;
        }
        QListView::keyPressEvent(e);
    }
};
}  // namespace

// Leaves the sheet waiting: the spinner shows while the text and the list are hidden, until
// showAnswer is called.
ConnectionsSheet::ConnectionsSheet(QString title, QWidget* parent) : QWidget(parent), m_title(std::move(title)) {
    setAccessibleName(m_title);
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(18, 16, 18, 12);
    col->setSpacing(10);
    auto* head = new QHBoxLayout;
    auto* titleLabel = new QLabel(m_title, this);
    titleLabel->setFont(AppFonts::font(22, 900));
    titleLabel->setStyleSheet(QStringLiteral("color:white;"));
    head->addWidget(titleLabel, 1);
    m_close = iconButton(QStringLiteral("close"), QStringLiteral("Cerrar"), this);
    // The navigator is looked up at each click, not during construction, when the sheet may not
    // yet be in its final place. Without one the click does nothing.
    connect(m_close, &QToolButton::clicked, this, [this] {
        if (AppNavigator* nav = AppNavigator::of(this)) nav->maybePop();
    });
    head->addWidget(m_close);
    col->addLayout(head);
    m_state = new QLabel(this);
    m_state->setAlignment(Qt::AlignCenter);
    m_state->setWordWrap(true);
    m_state->setFont(AppFonts::font(14, 500));
    m_state->setStyleSheet(QStringLiteral("color:rgba(255,255,255,0.7);"));
    m_state->hide();
    auto* spinner = new QProgressBar(this);
    // showAnswer finds the spinner by this name, as no member holds it, so both strings must stay
    // equal.
    spinner->setObjectName(QStringLiteral("connectionsSpinner"));
    // An equal minimum and maximum put QProgressBar in its busy mode, which shows movement without
    // a percentage.
    spinner->setRange(0, 0);
    spinner->setTextVisible(false);
    spinner->setFixedSize(120, 4);
    spinner->setAccessibleName(QStringLiteral("Cargando"));
    auto* people = new PeopleList(this);
    people->setFrameShape(QFrame::NoFrame);
    people->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    people->setStyleSheet(QStringLiteral("QListView{background:transparent;border:none;outline:none;}"));
    people->viewport()->setAutoFillBackground(false);
    people->setAccessibleName(m_title);
    people->onActivate = [this](int row) { activate(row); };
    // Qt views do not take ownership of a model or delegate, so both get the list as parent and
    // are deleted with it.
    auto* model = new PeopleModel(people);
    people->setModel(model);
    people->setItemDelegate(new PersonDelegate(model, people));
    people->hide();
    m_list = people;
    // The two stretches keep the spinner or the text in the vertical middle. Once the list is
    // shown, its factor of 100 against 1 and 1 gives it nearly all the height.
    col->addStretch(1);
    col->addWidget(spinner, 0, Qt::AlignCenter);
    col->addWidget(m_state);
    col->addWidget(m_list, 100);
    col->addStretch(1);
}

// The Result is tested before its value is read. A successful answer of an unexpected shape counts
// as an empty list, not as a failure.
void ConnectionsSheet::showAnswer(const Result<Json>& answer) {
    if (auto* spinner = findChild<QProgressBar*>(QStringLiteral("connectionsSpinner"))) spinner->hide();
    m_people.clear();
    if (!answer) {
        m_state->setText(QStringLiteral("No se pudo cargar ") + m_title + QStringLiteral("."));
        m_state->show();
        return;
    }
    // The client hands over the answer's list of people.
    const Json* list = answer->is_array() ? &*answer : json::present(*answer, "usuarios");
    // Only an array is read, be it the answer itself or its "usuarios" member. Entries that are
    // not objects are skipped, so two objects and a number give two rows.
    if (list && list->is_array())
        for (const Json& u : *list)
            if (u.is_object()) m_people << profile_sheets::personOf(u);
    if (m_people.isEmpty()) {
        m_state->setText(QStringLiteral("Aún no hay ") + m_title.toLower());
        m_state->show();
        return;
    }
    // The cast relies on the constructor having installed a PeopleModel as the list's model.
    auto* model = static_cast<PeopleModel*>(m_list->model());
    model->reset(m_people);
    m_list->show();
    m_list->setFocus();
    // Comes after the reset, which would have dropped an earlier current row. With a row set and
    // the focus in the list, arrows and Enter work at once.
    m_list->setCurrentIndex(model->index(0));
}

// isVisible is also false while a parent is hidden. In a sheet not yet on screen this therefore
// returns the label's text, which is empty until showAnswer sets one.
QString ConnectionsSheet::stateText() const { return m_state->isVisible() || !m_list->isVisible() ? m_state->text() : QString(); }

// The bounds come first because at() needs a valid row. A refused row returns false and emits
// nothing.
bool ConnectionsSheet::activate(int row) {
    if (row < 0 || row >= m_people.size() || m_people.at(row).identity.isEmpty()) return false;
    Q_EMIT personChosen(m_people.at(row).identity);
    return true;
}

void ConnectionsSheet::paintEvent(QPaintEvent*) { paintSheet(this); }

// ---- comments

namespace {
// Rows stay raw JSON, and the static readers are shared with the delegate and the sheet, so the
// drawn icon, its click area and the Delete key agree on which comment can be deleted.
class CommentsModel : public QAbstractListModel {
public:
    using QAbstractListModel::QAbstractListModel;
    QList<Json> comments;
    void reset(const QList<Json>& list) {
        beginResetModel();
        comments = list;
        endResetModel();
    }
    // Takes the first non-empty of nombre and username inside usuario. Without usuario the pointer
    // is null, both keys are passed over and the fixed word is returned.
    static QString author(const Json& c) {
        const Json* u = json::present(c, "usuario");
        for (const char* key : {"nombre", "username"})
            if (const Json* v = u ? json::present(*u, key) : nullptr; v && !json::text(*v).isEmpty()) return json::text(*v);
        return QStringLiteral("Usuario");
    }
    static QString text(const Json& c) {
        const Json* v = json::present(c, "comentario");
        return v ? json::text(*v) : QString();
    }
    // Only a JSON true counts; a number, the string "true" or a missing key reads as false. The
    // type is tested before the value is fetched.
    static bool deletable(const Json& c) {
        const Json* v = json::present(c, "puedeEliminar");
        return v && v->is_boolean() && v->get<bool>();
    }
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(comments.size()); }
    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid()) return {};
        const Json& c = comments.at(index.row());
        if (role == Qt::DisplayRole) return text(c);
        if (role == Qt::AccessibleTextRole) return author(c) + QStringLiteral(": ") + text(c);
        return {};
    }
};

class CommentDelegate : public QStyledItemDelegate {
public:
    CommentDelegate(CommentsModel* model, QObject* parent) : QStyledItemDelegate(parent), m_model(model) {}
    // 56 pixels of card and a gap of 4, the same 4 that deleteRect takes off.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override {
        return QSize(option.rect.width(), 60);
    }
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const Json& c = m_model->comments.at(index.row());
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        const QRect r = option.rect.adjusted(0, 0, 0, -4);
        const bool focused = option.state & (QStyle::State_HasFocus | QStyle::State_Selected);
        p->setPen(focused ? QPen(AppColors::primary, 1.5) : Qt::NoPen);
        p->setBrush(QColor(255, 255, 255, 10));
        p->drawRoundedRect(QRectF(r).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
        // Leaves 12 pixels on each side and 40 more for the icon, so long text is cut before
        // reaching it: a card 300 wide gives 276, or 236 when the comment can be deleted.
        const int w = r.width() - 24 - (CommentsModel::deletable(c) ? 40 : 0);
        p->setPen(Qt::white);
        p->setFont(AppFonts::font(13, 700));
        p->drawText(QRect(r.left() + 12, r.top() + 8, w, 18), Qt::AlignLeft | Qt::AlignVCenter,
                    p->fontMetrics().elidedText(CommentsModel::author(c), Qt::ElideRight, w));
        p->setPen(QColor(255, 255, 255, 190));
        p->setFont(AppFonts::font(13, 400));
        p->drawText(QRect(r.left() + 12, r.top() + 28, w, 20), Qt::AlignLeft | Qt::AlignVCenter,
                    p->fontMetrics().elidedText(CommentsModel::text(c), Qt::ElideRight, w));
        // The icon spans from 32 to 12 pixels before the right edge, inside the 44 pixel strip of
        // deleteRect; moving one means moving the other.
        if (CommentsModel::deletable(c))
            p->drawPixmap(r.right() - 32, r.center().y() - 10,
                          AppIcons::pixmap(QStringLiteral("delete"), QColor(255, 255, 255, 180), 20));
        p->restore();
    }

private:
    CommentsModel* m_model;
};

class CommentList : public QListView {
public:
    std::function<void(int, QPoint)> onClick;
    std::function<void(int)> onDeleteKey;
    using QListView::QListView;

protected:
    // The point goes along with the row because a click counts only on the delete strip, which the
    // sheet knows and the list does not.
    void mouseReleaseEvent(QMouseEvent* e) override {
        QListView::mouseReleaseEvent(e);
        const QModelIndex i = indexAt(e->position().toPoint());
        if (e->button() == Qt::LeftButton && i.isValid() && onClick) onClick(i.row(), e->position().toPoint());
    }
    void keyPressEvent(QKeyEvent* e) override {
        if (e->key() == Qt::Key_Delete && currentIndex().isValid() && onDeleteKey) {
            onDeleteKey(currentIndex().row());
            return;
        }
        QListView::keyPressEvent(e);
    }
};
}  // namespace

CommentsSheet::CommentsSheet(QWidget* parent) : QWidget(parent) {
    setAccessibleName(QStringLiteral("La conversación"));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(18, 16, 18, 14);
    col->setSpacing(10);
    auto* title = new QLabel(QStringLiteral("La conversación"), this);
    title->setFont(AppFonts::font(20, 900));
    title->setStyleSheet(QStringLiteral("color:white;"));
    col->addWidget(title);
    auto* list = new CommentList(this);
    list->setFrameShape(QFrame::NoFrame);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list->setStyleSheet(QStringLiteral("QListView{background:transparent;border:none;outline:none;}"));
    list->viewport()->setAutoFillBackground(false);
    list->setAccessibleName(QStringLiteral("Comentarios"));
    auto* model = new CommentsModel(list);
    list->setModel(model);
    list->setItemDelegate(new CommentDelegate(model, list));
    // The point and deleteRect are both in viewport coordinates, so they compare directly. A row
    // that cannot be deleted has an empty rectangle, which contains no point.
    list->onClick = [this](int row, QPoint at) {
        if (deleteRect(row).contains(at)) Q_EMIT deleteRequested(row);
    };
    // A key press has no position to test, so the right to delete is checked here. The row stays
    // in the list until removeAt or setComments is called.
    list->onDeleteKey = [this](int row) {
        if (row >= 0 && row < m_comments.size() && CommentsModel::deletable(m_comments.at(row))) Q_EMIT deleteRequested(row);
    };
    m_list = list;
    m_model = model;
    col->addWidget(m_list, 1);
    auto* row = new QHBoxLayout;
    m_field = new QLineEdit(this);
    m_field->setPlaceholderText(QStringLiteral("Añade un comentario…"));
    m_field->setAccessibleName(QStringLiteral("Añade un comentario…"));
    m_field->setFont(AppFonts::font(14, 400));
    m_field->setMinimumHeight(42);
    m_field->setStyleSheet(QStringLiteral("QLineEdit{background:rgba(255,255,255,0.08);color:white;border:1px solid "
                                          "rgba(255,255,255,0.12);border-radius:21px;padding:0 14px;}"));
    row->addWidget(m_field, 1);
    m_send = iconButton(QStringLiteral("send"), QStringLiteral("Enviar comentario"), this);
    // Replaces the style set by iconButton. The transparent border already takes the 2 pixels of
    // the focus ring, so the icon does not shift when focus arrives.
    m_send->setStyleSheet(QStringLiteral("QToolButton{background:%1;border:2px solid transparent;border-radius:20px;}"
                                         "QToolButton:focus{border:2px solid white;}")
                              .arg(AppColors::primary.name()));
    m_send->setIcon(AppIcons::icon(QStringLiteral("send"), AppColors::_getContrastingTextColor(AppColors::primary), 20));
    row->addWidget(m_send);
    col->addLayout(row);
    const auto send = [this] {
        // A blank field sends nothing and keeps what was typed.
        if (m_field->text().trimmed().isEmpty()) return;
        // The text goes out as typed, outer spaces included, and the field is not cleared here.
        Q_EMIT sendRequested(m_field->text());
    };
    connect(m_send, &QToolButton::clicked, this, send);
    connect(m_field, &QLineEdit::returnPressed, this, send);
}

// Both copies change together: the view paints the model's rows, while deleteRect and the Delete
// key look in m_comments.
void CommentsSheet::setComments(const QList<Json>& comments) {
    m_comments = comments;
    static_cast<CommentsModel*>(m_model)->reset(comments);
}

// A row outside the list is ignored. The model is refilled whole, so the view loses its current
// row and selection.
void CommentsSheet::removeAt(int row) {
    if (row < 0 || row >= m_comments.size()) return;
    m_comments.removeAt(row);
    static_cast<CommentsModel*>(m_model)->reset(m_comments);
}

// The rectangle follows scrolling, so it is worked out anew for each click instead of being kept.
// For a card whose right() is 299 it covers x from 255 to 298.
QRect CommentsSheet::deleteRect(int row) const {
    if (row < 0 || row >= m_comments.size() || !CommentsModel::deletable(m_comments.at(row))) return {};
    const QRect r = m_list->visualRect(m_model->index(row, 0)).adjusted(0, 0, 0, -4);
    return QRect(r.right() - 44, r.top(), 44, r.height());
}

void CommentsSheet::paintEvent(QPaintEvent*) { paintSheet(this); }
