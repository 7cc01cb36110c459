#pragma once

#include "platform/richview/rich_view_editor.h"

#include <QAbstractScrollArea>

// The rich document editor with a view: the editor of rich_view_editor.h shown in a scroll
// area. Inserted controls become children of the viewport.
class RichViewEdit : public QAbstractScrollArea, public RichViewEditor {
    Q_OBJECT
public:
    explicit RichViewEdit(RVStyle& style, QWidget* parent = nullptr);
    ~RichViewEdit() override;

    void format() override;
    void scrollToTop() override;
    QWidget* hostWidget() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void onItemsChanged(int firstItem, int lastItem) override;
    void onSelectionChanged() override;
};
