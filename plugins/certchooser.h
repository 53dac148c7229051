// The questions the signer and the cryptor put to the user: which
// certificate, and a key's passphrase. They are dialogs of the program's Qt
// application, asked on its user-interface thread; elsewhere (headless runs,
// other threads) nobody can answer and the questions come back unanswered.
#pragma once

#include <string>
#include <vector>

namespace tarq {

// The index of the item chosen, or -1.
int ChooseFromList(const std::string& caption, const std::string& prompt,
                   const std::vector<std::string>& items);
// Shows an information message (when someone can see it).
void Inform(const std::string& caption, const std::string& text);
// False when nobody answered.
bool AskPassphrase(const std::string& caption, const std::string& prompt,
                   std::string& passphrase);

}  // namespace tarq

namespace tarq {

// Lets the user choose among the certificates of the settings' store (with
// withKeyOnly, those the store holds a key for): the chosen one's
// description lines (DescribeCertificate), or "" when none was chosen or
// the store could not be read. A store with nothing to offer says where
// the certificates go instead.
std::string ChooseStoredCertificate(bool withKeyOnly, const std::string& caption,
                                    const std::string& prompt) noexcept;
// What the user is told when the store in folder offers nothing; withKeyOnly
// for the signer's choice, which needs the keys too.
std::string EmptyStoreText(const std::string& folder, bool withKeyOnly);

}  // namespace tarq
