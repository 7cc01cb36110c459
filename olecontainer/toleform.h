#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>

#include <cstdint>
#include <map>

class QWidget;
class TOleContainer;

// The OLE frame of one window that holds object containers: it keeps the list of containers
// attached to it and, when the window goes, destroys their objects, the last attached first.
// It is a child object of its window, created when the first container attaches an object; the
// in-place frame parts have nothing to do here, since no object is activated in place.
class TOleForm : public QObject {
    Q_OBJECT
public:
    // The window's TOleForm, created on first use.
    static TOleForm* of(QWidget* window);
    // The window's TOleForm or none.
    static TOleForm* find(QWidget* window);
    ~TOleForm() override;

    QWidget* window() const { return m_window; }
    void attach(TOleContainer* container);
    void detach(TOleContainer* container);
    QList<TOleContainer*> containers() const;

private:
    explicit TOleForm(QWidget* window);

    QWidget* m_window;
    // Attached containers in the order of attaching (a document may hold thousands: attaching
    // and detaching must not walk them all).
    std::map<std::uint64_t, QPointer<TOleContainer>> m_containers;
    QHash<const TOleContainer*, std::uint64_t> m_order;
    std::uint64_t m_next = 0;
};
