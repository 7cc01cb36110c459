#pragma once

#include <QList>
#include <QWidget>

// The platform's tool bar: a row of items left to right, each of a fixed width and its own
// height, centred in the bar's height, with an etched edge line at the top and at the bottom.
// The bar places its items itself, so they stand right also while the window is hidden.
class ToolBar : public QWidget {
    Q_OBJECT
public:
    explicit ToolBar(QWidget* parent = nullptr);

    // Appends an item (a button, separator, label or edit box); the bar takes it as its child.
    void addItem(QWidget* item, int width);

    static constexpr int kEdgeWidth = 2;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void placeItems();

    QList<QWidget*> m_items;
};
