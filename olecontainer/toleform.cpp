/*
 * Keeps one window's attached containers in two maps that mirror each other. A rising key orders
 * them by attaching, and the hash finds a container's key without a search. Whatever adds or
 * removes an entry must change both.
 */
#include "olecontainer/toleform.h"

#include "olecontainer/tolecontainer.h"

#include <QWidget>

TOleForm* TOleForm::find(QWidget* window)
{
    return window ? window->findChild<TOleForm*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

TOleForm* TOleForm::of(QWidget* window)
{
    if (TOleForm* form = find(window))
        return form;
    return new TOleForm(window);
}

TOleForm::TOleForm(QWidget* window) : QObject(window), m_window(window) {}

TOleForm::~TOleForm()
{
    // The window goes: its containers lose their objects, the last attached first.
    while (!m_containers.empty()) {
        auto last = std::prev(m_containers.end());
        QPointer<TOleContainer> container = last->second;
        // Both entries go before the object does: DestroyObject detaches the container, and detach
        // then finds nothing to do. The loop also ends for containers already deleted.
        m_order.remove(container.data());
        m_containers.erase(last);
        if (container)
            container->DestroyObject();
    }
}

void TOleForm::attach(TOleContainer* container)
{
    if (!container || m_order.contains(container))
        return;
    const std::uint64_t key = m_next++;
    m_order.insert(container, key);
    m_containers.emplace(key, container);
}

void TOleForm::detach(TOleContainer* container)
{
    const auto it = m_order.constFind(container);
    if (it == m_order.constEnd())
        return;
    m_containers.erase(it.value());
    m_order.erase(it);
}

QList<TOleContainer*> TOleForm::containers() const
{
    QList<TOleContainer*> result;
    for (const auto& [key, held] : m_containers)
        if (held)
            result.append(held.data());
    return result;
}
