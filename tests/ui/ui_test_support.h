// Helpers of the window tests: watching the dialogs that the code under
// test opens (modal dialogs block in exec(), so the test acts on them from
// the event loop), and opening the tests' own resource file.
#pragma once

#include <QDialog>
#include <QObject>
#include <QString>
#include <QStringList>
#include <deque>
#include <functional>
#include <string>

namespace dm::test {

// Records every dialog that is shown (its objectName, the template's name)
// and hands each one, in order, to the next queued action, which runs from
// the event loop once the dialog is up. A dialog without an action stays.
class DialogWatcher : public QObject {
public:
    using action = std::function<void(QDialog*)>;
    DialogWatcher();
    ~DialogWatcher() override;

    void then(action a) { actions_.push_back(std::move(a)); }
    QStringList shown;

    bool eventFilter(QObject* o, QEvent* e) override;

private:
    std::deque<action> actions_;
};

// Clicks the control numbered id (a button) of dialog d.
void click(QDialog* d, int id);
// Clicks the child button named name.
void click_named(QDialog* d, const char* name);
// Types text into edit control id, replacing what it holds.
void type_into(QDialog* d, int id, const QString& text);

// Opens the program's resource file from DM_PROGRAM_DIR; false if missing.
bool open_program_resources();
// Opens the window tests' resource file (DM_UI_TEST_DAT).
bool open_test_resources();

}  // namespace dm::test
