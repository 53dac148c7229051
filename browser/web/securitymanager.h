// What the browser control lets pages do. Pages reach the system only when
// they are the system's own: files under the configuration, payload and
// program folders, and pages of the system's scheme. The host flags and the
// URL-action policy keep the values the control's options stand for, so
// that code written against them reads the same numbers.
#pragma once

#include <QUrl>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace tarq {

// The scheme of pages the system serves itself.
constexpr char kTarqScheme[] = "tarq";

enum class TUserInterfaceOption {
  DisableTextSelect, DisableHelpMenu, DontUse3DBorders, DontUseScrollBars,
  PostponeScriptUntilActive, ForceOpenNewWindow, Reserved_OFFSCREEN, ForceFlatScrollBars,
  InsertDivTagOnEditMode, ActivateUIOnlyOnDocClick, ConsultBeforeRetrievingBehavior,
  CheckFontSupportsCodePage, DisableSubmitUrlInUTF8, EnableSubmitUrlInUTF8,
  EnablesFormsAutoComplete, ForceSameWindowNavigation, EmableImeLocalLanguages, EnableThemes,
  DisableThemes, DisablePicsRatings, DisableFrameSetBorder, DisablesAutoNameSpaceCorrection,
  DisableLocalFileAccess, DisableUntrustedProtocol, CheckNavigationDelegatedToHost,
  EnableRedirectNotification, EnableDomWindlessControls, EnableWindowedControls,
  ForceUserActivationOnActiveXJava
};
using TUserInterfaceOptions = std::set<TUserInterfaceOption>;

uint32_t HostFlag(TUserInterfaceOption option);
// The sum of the options' flags.
uint32_t HostFlags(const TUserInterfaceOptions& options);

enum class TAllowDisAllowPolicyOption { Allow = 0, Disallow = 1 };
enum class TJavaPolicyOption { Prohibited = 0, High = 1, Medium = 2, Low = 3, Custom = 4 };

struct TUrlPolicyOptions {
  TAllowDisAllowPolicyOption ActiveX = TAllowDisAllowPolicyOption::Allow;
  TAllowDisAllowPolicyOption CrossDomainData = TAllowDisAllowPolicyOption::Allow;
  TAllowDisAllowPolicyOption SubmitForms = TAllowDisAllowPolicyOption::Allow;
  TAllowDisAllowPolicyOption Scripts = TAllowDisAllowPolicyOption::Allow;
  TJavaPolicyOption JavaPermissions = TJavaPolicyOption::Low;
};

// Answers of ProcessUrlAction.
enum class TUrlActionAnswer { Ok, False, DefaultAction };

// A folder that every security manager made afterwards trusts as well: the
// program's start-up adds the configuration folder, whose pages (HTML
// dictionaries) are the system's own.
void AddProcessTrustedFolder(const std::string& folder);

class TSecurityManager {
 public:
  TUrlPolicyOptions UrlPolicy;

  // The policy value of a URL action for a buffer of bufferSize bytes:
  // written to policy with Ok, none with False (a buffer under 4 bytes),
  // DefaultAction for actions the policy does not cover.
  TUrlActionAnswer ProcessUrlAction(uint32_t action, size_t bufferSize, uint32_t& policy) const;

  // Folders whose files (and those below) are the system's own pages. The
  // program's folder and the payload folder are there from the start.
  void AddTrustedFolder(const std::string& folder);
  const std::vector<std::string>& TrustedFolders() const { return folders_; }
  // Pages of the system's scheme, and local files in a trusted folder: the
  // very file the engine opens for the address, its links resolved by the
  // system and its name compared byte for byte. Remote pages never are, nor
  // a file whose resolved name is no UTF-8.
  bool IsTrusted(const QUrl& url) const;
  // A call from the document at document, made in a frame of the origin the
  // browser gives (empty for a frame of its own, opaque origin): a trusted
  // document whose frame is of its own kind of origin. A remote frame is
  // refused whatever address it claims.
  bool IsTrustedCaller(const QUrl& document, const QUrl& origin) const;
  // A document in a frame of the origin the browser gives that is not one
  // of the system's pages yet shares their origin: a local file from
  // elsewhere, or what such a file made. The engine puts every local file in
  // one origin, so such a document can script the system's pages near it
  // (its frames, its opener, the windows it opens). An empty document
  // (about:) takes the origin of its maker and counts with it; a frame of an
  // opaque origin reaches no other.
  bool CanScriptTrusted(const QUrl& document, const QUrl& origin) const;

  TSecurityManager();

 private:
  std::vector<std::string> folders_;  // canonical, with a trailing "/"
};

}  // namespace tarq
