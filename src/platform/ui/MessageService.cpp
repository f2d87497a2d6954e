/*
 * Shows messages, modal windows and the save dialog through a replaceable service. The free
 * functions go through messages(), which picks the installed service or else the widget one.
 * ScriptedMessageService records what it is asked and answers from queues, so callers run without
 * a user.
 */
#include "platform/ui/MessageService.h"

#include <QApplication>
#include <QDialog>
#include <QEventLoop>
#include <QFileDialog>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QWidget>

namespace qelta::ui {

namespace {

// Ends the loop once the watched window hides or closes. The quit is queued, so the window
// finishes handling the event first. The loop is held by reference and must outlive the watcher.
class WindowCloseWatcher : public QObject {
public:
    explicit WindowCloseWatcher(QEventLoop& loop) : m_loop(loop) {}
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::Hide || e->type() == QEvent::Close)
            QMetaObject::invokeMethod(&m_loop, "quit", Qt::QueuedConnection);
        return QObject::eventFilter(o, e);
    }

private:
    QEventLoop& m_loop;
};

class WidgetMessageService : public MessageService {
public:
    int message(MessageKind kind, const QString& text, int buttons, const QString& caption) override {
        QMessageBox box;
        QMessageBox::Icon icon = QMessageBox::Information;
        QString title = caption;
        switch (kind) {
        case MessageKind::Information:
            icon = QMessageBox::Information;
            if (title.isEmpty())
                title = QStringLiteral("Informação");
            break;
        case MessageKind::Warning:
            icon = QMessageBox::Warning;
            if (title.isEmpty())
                title = QStringLiteral("Aviso");
            break;
        case MessageKind::Error:
            icon = QMessageBox::Critical;
            if (title.isEmpty())
                title = QStringLiteral("Erro");
            break;
        case MessageKind::Question:
        case MessageKind::Confirmation:
            icon = QMessageBox::Question;
            if (title.isEmpty())
                title = QStringLiteral("Confirmação");
            break;
        }
        box.setIcon(icon);
        box.setWindowTitle(title);
        box.setText(text);
        struct Map {
            int ours;
            QMessageBox::StandardButton qt;
            const char* caption;
        };
        // The buttons argument is a bit mask: each bit found here adds one button, with a
        // Portuguese caption in place of Qt's own.
        static const Map map[] = {{Yes, QMessageBox::Yes, "&Sim"},       {No, QMessageBox::No, "&Não"},
                                  {Ok, QMessageBox::Ok, "OK"},           {Cancel, QMessageBox::Cancel, "Cancelar"},
                                  {Abort, QMessageBox::Abort, "&Abortar"}, {Retry, QMessageBox::Retry, "&Repetir"},
                                  {Ignore, QMessageBox::Ignore, "&Ignorar"}, {All, QMessageBox::YesToAll, "&Todos"}};
        for (const Map& m : map)
            if (buttons & m.ours)
                box.addButton(m.qt)->setText(QString::fromUtf8(m.caption));
        box.exec();
        const auto pressed = box.standardButton(box.clickedButton());
        for (const Map& m : map)
            if (m.qt == pressed)
                return m.ours;
        // No known button was pressed, so the least committing answer offered is returned: with
        // Yes and No on offer it is No, and question() gives false.
        return buttons & Cancel ? Cancel : (buttons & No ? No : Ok);
    }

    int execModal(QWidget& window) override {
        if (auto* dialog = qobject_cast<QDialog*>(&window))
            return dialog->exec();
        // The window may be deleted while the loop runs; the pointer then turns null and the
        // filter is not touched.
        QPointer<QWidget> guard(&window);
        QEventLoop loop;
        WindowCloseWatcher watcher(loop);
        window.installEventFilter(&watcher);
        window.setWindowModality(Qt::ApplicationModal);
        window.show();
        loop.exec();
        if (guard)
            guard->removeEventFilter(&watcher);
        return 0;
    }

    QString saveFileName(const QString& title, const QString& filter) override {
        // "Title (*.ext)|*.EXT" pairs become Qt's ";;"-separated filters.
        const QStringList parts = filter.split(QLatin1Char('|'));
        QStringList filters;
        // Steps over the patterns, as each title already carries its own: "Texto
        // (*.txt)|*.TXT|Tudo (*.*)|*.*" becomes "Texto (*.txt);;Tudo (*.*)". A last part without a
        // partner is dropped.
        for (int i = 0; i + 1 < parts.size(); i += 2)
            filters << parts[i];
        // Qt does not ask before an existing file is chosen, so that question is left to the
        // caller. Cancelling gives an empty string.
        return QFileDialog::getSaveFileName(nullptr, title, QString(), filters.join(QStringLiteral(";;")), nullptr,
                                            QFileDialog::DontConfirmOverwrite);
    }
};

WidgetMessageService& widgetService() {
    static WidgetMessageService s;
    return s;
}

// Not owned: an installed service must stay alive until it is replaced, and null brings the widget
// service back.
MessageService* current = nullptr;

} // namespace

MessageService& messages() { return current ? *current : widgetService(); }
void setMessageService(MessageService* service) { current = service; }

void information(const QString& text) { messages().message(MessageKind::Information, text, Ok); }
void warning(const QString& text) { messages().message(MessageKind::Warning, text, Ok); }
void error(const QString& text) { messages().message(MessageKind::Error, text, Ok); }
bool question(const QString& text) { return messages().message(MessageKind::Question, text, Yes | No) == Yes; }

// Queued answers are used in order and are not checked against the buttons offered. With none
// left, Ok is preferred and then Yes, so an unscripted question() is answered true.
int ScriptedMessageService::message(MessageKind kind, const QString& text, int buttons, const QString& caption) {
    shown.append(Shown{kind, text, buttons, caption});
    if (!answers.isEmpty())
        return answers.takeFirst();
    if (buttons & Ok)
        return Ok;
    if (buttons & Yes)
        return Yes;
    return buttons;
}

// Only the title is recorded; the window is not shown here, and what happens to it is up to
// onModal.
int ScriptedMessageService::execModal(QWidget& window) {
    modalWindows.append(window.windowTitle());
    return onModal ? onModal(window) : 0;
}

// Titles join those of execModal in one list, in call order. An empty queue acts like a cancelled
// dialog.
QString ScriptedMessageService::saveFileName(const QString& title, const QString&) {
    modalWindows.append(title);
    return fileNames.isEmpty() ? QString() : fileNames.takeFirst();
}

QStringList ScriptedMessageService::texts() const {
    QStringList out;
    for (const Shown& s : shown)
        out << s.text;
    return out;
}

} // namespace qelta::ui
