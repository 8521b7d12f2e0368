#pragma once
// The one place that decides which addresses the client hands to the system (its web browser or
// mail program): links the user opens outside the client, from a page, a movie, a declared
// hyperlink or the browser's context menu. Only web and mail addresses go out. Any other scheme
// would start whatever program has claimed it (a page's `location = "foo://..."` after one click),
// so it is refused without a word to the user; the log says why.
#include <QUrl>

namespace qm::qt {

// True for http and https addresses with a host, and for mailto addresses.
bool systemMayOpen(const QUrl& address);
// A mail address as the client hands it on: its addressees and only the fields "cc", "subject" and
// "body" (in any case); every other field is dropped ("attach" and its kind would have the mail
// program attach a file of the user's, "bcc" would copy the mail unseen).
QUrl mailAddressToHandOn(const QUrl& address);
// Hands the address to the system when systemMayOpen allows it (a mail address as
// mailAddressToHandOn makes it); false when refused or when the system could not open it.
bool openInSystem(const QUrl& address);

}  // namespace qm::qt
