#pragma once

#include <QString>
#include <QStringList>
#include <QVector>
#include <functional>

class QWidget;

namespace qelta::ui {

enum class MessageKind { Information, Warning, Error, Question, Confirmation };

// Buttons of a message box and the answer it returns.
enum Button : int { Ok = 1, Cancel = 2, Yes = 4, No = 8, Abort = 16, Retry = 32, Ignore = 64, All = 128 };

// Every message box, question and modal screen of the library goes through this service, so
// tests can install a scripted one that records what was shown and answers from a queue.
class MessageService {
public:
    virtual ~MessageService() = default;
    // Shows a message box; returns the Button pressed.
    virtual int message(MessageKind kind, const QString& text, int buttons, const QString& caption = {}) = 0;
    // Shows a window modally and returns its result (QDialog's result, or 0 for other windows).
    virtual int execModal(QWidget& window) = 0;
    // Asks for a file to write; empty when cancelled. `filter` uses "Title (*.ext)|*.EXT|..." pairs.
    virtual QString saveFileName(const QString& title, const QString& filter) = 0;
};

MessageService& messages();
// Installs a service (nullptr restores the one that shows real message boxes). Not owned.
void setMessageService(MessageService* service);

// Shortcuts with the library's usual buttons.
void information(const QString& text);
void warning(const QString& text);
void error(const QString& text);
bool question(const QString& text); // Yes/No, true on Yes

// The service for tests and scripted sessions: never blocks, answers from queues.
class ScriptedMessageService : public MessageService {
public:
    struct Shown {
        MessageKind kind;
        QString text;
        int buttons;
        QString caption;
    };
    int message(MessageKind kind, const QString& text, int buttons, const QString& caption = {}) override;
    int execModal(QWidget& window) override;
    QString saveFileName(const QString& title, const QString& filter) override;

    QVector<Shown> shown;        // every message box, in order
    QStringList modalWindows;    // window titles of the modal windows, in order
    QVector<int> answers;        // next answers to message boxes (default: Ok, or Yes for questions)
    // Called for each modal window instead of running it; its return value is the result.
    std::function<int(QWidget&)> onModal;
    QStringList fileNames; // next answers to file dialogs (empty: cancelled)

    QStringList texts() const;
};

} // namespace qelta::ui
