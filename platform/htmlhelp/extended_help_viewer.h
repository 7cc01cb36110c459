#pragma once

#include <QString>

// The part of a help viewer that shows named topics and context numbers.
class ExtendedHelpViewer {
public:
    virtual ~ExtendedHelpViewer() = default;

    virtual bool understandsTopic(const QString& topic) = 0;
    virtual void displayTopic(const QString& topic) = 0;
    virtual bool understandsContext(int contextId, const QString& helpFileName) = 0;
    virtual void displayHelpByContext(int contextId, const QString& helpFileName) = 0;
};
