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
    while (!m_containers.isEmpty()) {
        QPointer<TOleContainer> container = m_containers.takeLast();
        if (container)
            container->DestroyObject();
    }
}

void TOleForm::attach(TOleContainer* container)
{
    for (const auto& held : m_containers)
        if (held == container)
            return;
    m_containers.append(container);
}

void TOleForm::detach(TOleContainer* container)
{
    m_containers.removeIf([container](const QPointer<TOleContainer>& held) { return !held || held == container; });
}

QList<TOleContainer*> TOleForm::containers() const
{
    QList<TOleContainer*> result;
    for (const auto& held : m_containers)
        if (held)
            result.append(held.data());
    return result;
}
