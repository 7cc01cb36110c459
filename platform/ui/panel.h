#pragma once

#include <QString>
#include <QWidget>

// A plain container with a caption drawn centred on its face, behind its children (the
// platform's panel). Without a bevel it is flat and has the window's button-face colour.
class Panel : public QWidget {
    Q_OBJECT
public:
    explicit Panel(QWidget* parent = nullptr);

    QString caption() const { return m_caption; }
    void setCaption(const QString& caption);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_caption;
};
