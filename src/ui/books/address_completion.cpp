/*
 * Looks up addresses as the user types in a field. Each edit converts the text to ANSI, takes the
 * word being completed and asks the address books for up to ten matches, which appear in a popup.
 * The text before that word is kept as a property on the completer, so a later choice can be
 * joined to it. The model and the completer are children of the field and go away with it.
 */
#include "ui/books/address_completion.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QLineEdit>
#include <QStringListModel>

#include "addressing/book_lookup.h"
#include "ui/books/book_text.h"
#include "ui/kit/ansi_text.h"

namespace dm::ui {

void attach_address_completion(QLineEdit* field) {
    auto* model = new QStringListModel(field);
    auto* completer = new QCompleter(model, field);
    completer->setObjectName(QStringLiteral("address_completion"));
    // The list is chosen here, not filtered by Qt: entries match by name or
    // key while what goes into the field is the address.
    completer->setCompletionMode(QCompleter::UnfilteredPopupCompletion);
    // The completer is tied to the field with setWidget, not QLineEdit::setCompleter, which would
    // put the whole shown row into the field instead of the address cut from it below.
    completer->setWidget(field);
    QObject::connect(field, &QLineEdit::textEdited, completer, [field, model, completer](const QString& text) {
        std::string typed = to_ansi(text);
        std::string_view word = completion_word(typed);
        if (word.size() < 1) {
            completer->popup()->hide();
            return;
        }
        std::string oem = to_oem(from_ansi(word));
        QStringList rows;
        // The typed text without its last word: in "ann@x, bo" with the word "bo", 9 characters
        // less 2 leave "ann@x, ".
        QString kept = text.left(text.size() - static_cast<int>(word.size()));
        for (const completion& c : complete_address(oem, 10)) {
            QString shown = c.address.empty() ? from_oem(c.name) : from_oem(c.name) + QStringLiteral(" <") + from_oem(c.address) + QChar('>');
            rows << shown;
        }
        if (rows.isEmpty()) {
            completer->popup()->hide();
            return;
        }
        model->setStringList(rows);
        completer->setProperty("kept", kept);
        completer->complete();
    });
    QObject::connect(completer, qOverload<const QString&>(&QCompleter::activated), field,
                     [field, completer](const QString& chosen) {
                         // "Name <address>" gives the address; a recent
                         // address text is taken whole.
                         QString address = chosen;
                         // "Ann <a@x>" is cut at the last " <" to "a@x>", and dropping the final
                         // character leaves "a@x".
                         if (chosen.endsWith(QChar('>')) && chosen.contains(QStringLiteral(" <")))
                             address = chosen.section(QStringLiteral(" <"), -1).chopped(1);
                         // setText does not emit textEdited, so a choice starts no new lookup. It
                         // also clears the modified flag, hence the next line.
                         field->setText(completer->property("kept").toString() + address);
                         field->setModified(true);
                     });
}

}  // namespace dm::ui
