#pragma once
#include <QEvent>
#include <QList>
#include <QWidget>
#include <algorithm>

// A child laid out in rows that wrap, `gap` apart and `lineGap` between rows.
class WrapRow : public QWidget {
public:
    WrapRow(int gap, int lineGap, QWidget* parent = nullptr) : QWidget(parent), m_gap(gap), m_lineGap(lineGap) {
        QSizePolicy sp(QSizePolicy::Preferred, QSizePolicy::Preferred);
        sp.setHeightForWidth(true);
        setSizePolicy(sp);
    }
    void add(QWidget* w) {
        w->setParent(this);
        m_items << w;
        updateGeometry();
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override { return place(w, false); }
    QSize sizeHint() const override { return {300, place(std::max(width(), 300), false)}; }

protected:
    void resizeEvent(QResizeEvent*) override { place(width(), true); }
    // A child whose text changed asks for a new layout: its box follows
    // the text, and the rows wrap again.
    bool event(QEvent* e) override {
        if (e->type() == QEvent::LayoutRequest) {
            place(width(), true);
            updateGeometry();
        }
        return QWidget::event(e);
    }

private:
    int place(int width, bool apply) const {
        int x = 0, y = 0, rowH = 0;
        for (QWidget* w : m_items) {
            const QSize s = w->sizeHint().expandedTo(w->minimumSize());
            if (x > 0 && x + s.width() > width) {
                x = 0;
                y += rowH + m_lineGap;
                rowH = 0;
            }
            if (apply) w->setGeometry(x, y, std::min(s.width(), width), s.height());
            x += s.width() + m_gap;
            rowH = std::max(rowH, s.height());
        }
        return m_items.isEmpty() ? 0 : y + rowH;
    }
    int m_gap, m_lineGap;
    QList<QWidget*> m_items;
};
