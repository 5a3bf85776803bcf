#pragma once
// The control bar's tool bars in rows: each bar keeps its buttons together and goes to the next row
// when the row has no room for it, as docked tool bars do in a narrow window. A bar wider than a whole
// row gets the row and offers the buttons it cannot show from its "»" button.
#include <QLayout>
#include <QList>

class QMenu;
class QToolBar;

class TControlBarLayout : public QLayout {
public:
    explicit TControlBarLayout(QWidget* parent);
    ~TControlBarLayout() override;
    TControlBarLayout(const TControlBarLayout&) = delete;
    TControlBarLayout& operator=(const TControlBarLayout&) = delete;

    // Adds a tool bar and makes its "»" button list the buttons it has no room for.
    void AddToolBar(QToolBar* bar);

    void addItem(QLayoutItem* item) override;
    int count() const override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    Qt::Orientations expandingDirections() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect& rect) override;

private:
    // Places the items in rect (only measures with place false); the height used.
    int Arrange(const QRect& rect, bool place) const;

    QList<QLayoutItem*> items_;
};

// Fills menu with the buttons of a tool bar that its layout had no room for; each item clicks its
// button. Qt's own "»" only unfolds a bar inside a main window.
void FillToolBarOverflow(QToolBar* bar, QMenu& menu);
