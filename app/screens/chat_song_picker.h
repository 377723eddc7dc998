#pragma once
// The sheet "Enviar una canción": searches the catalogue (at least two
// letters, 320 ms after the last keystroke, 30 songs) and closes with the
// song tapped. A search whose query is no longer the field's is dropped.
#include "platform/json.h"
#include "presentation/debounce_timer.h"

#include <QCoro/QCoroTask>
#include <QWidget>
#include <memory>
#include <optional>

class ChatEmptyState;
class QLabel;
class QLineEdit;
class QListWidget;
class QStackedWidget;

class ChatSongPicker : public QWidget {
    Q_OBJECT
public:
    static constexpr int kDebounceMs = 320;
    static constexpr int kLimit = 30;
    static constexpr double kHeightFraction = 0.76;
    explicit ChatSongPicker(QWidget* parent = nullptr);
    void setDebounce(std::unique_ptr<DebounceTimer> timer) { m_debounce = std::move(timer); }
    QLineEdit* field() const { return m_search; }
    QListWidget* list() const { return m_list; }
    bool isLoading() const { return m_loading; }
    bool hasError() const { return m_error; }
    QString bodyText() const;  // the hint, the failure or "" while listing or loading
    const std::vector<Json>& songs() const { return m_songs; }
    void _onSearch(const QString& text);
    // The sheet's size: 76 % of the navigator's height.
    QSize sizeHint() const override;

Q_SIGNALS:
    void chosen(const Json& song);
    void searchFinished();
    // An answer for a query the field no longer holds was dropped.
    void searchDropped();
    // Row `row` shows its song's cover (its item's UserRole + 1 is true).
    void coverShown(int row);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QCoro::Task<void> _search(QString query);
    QCoro::Task<void> _loadCover(int row, QString source, int generation);
    void _show();
    std::unique_ptr<DebounceTimer> m_debounce = std::make_unique<QtDebounceTimer>();
    QLineEdit* m_search;
    QStackedWidget* m_stack;
    QLabel* m_message;
    QLabel* m_spinner;
    QListWidget* m_list;
    std::vector<Json> m_songs;
    bool m_loading = false;
    bool m_error = false;
    int m_listGeneration = 0;
};

// Shows the picker as a bottom sheet over `context`'s navigator and answers
// the chosen song map, or none when it was closed otherwise.
QCoro::Task<std::optional<Json>> showChatSongPicker(QWidget* context);
// Tests: the sheet just shown, or null.
ChatSongPicker* currentChatSongPicker();
