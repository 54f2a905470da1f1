// Input that names files, forms URLs, fills the banner page, arrives in deep
// links or names host code must stay where it belongs.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "banner/click_test.hpp"
#include "campaign/answer/engine_state.hpp"
#include "core/shared_configuration.hpp"
#include "platform/sqlite_user_defaults.hpp"
#include "push/extension_image.hpp"
#include "support/service_test.hpp"
#include "tavrino/banner/banner_document.hpp"
#include "tavrino/platform/linux.hpp"
#include "tavrino/push/attachment.hpp"
#include "tavrino/qiv_util.hpp"
#include "tavrino/runtime/registry.hpp"
#include "tavrino/util/invocation.hpp"
#include "tavrino/util/push.hpp"
#include "tavrino/util/request.hpp"
#include "tavrino/util/store.hpp"

namespace tavrino::testing {
namespace {

namespace fs = std::filesystem;

// Whether a name under root, two levels deep at most, holds text.
bool anyNamed(const fs::path& root, const std::string& text) {
  std::error_code error;
  for (fs::recursive_directory_iterator
           it(root, fs::directory_options::skip_permission_denied, error),
       end;
       !error && it != end; it.increment(error)) {
    if (it->path().filename().string().find(text) != std::string::npos) return true;
    if (it.depth() >= 2) it.disable_recursion_pending();
  }
  return false;
}

bool holdsRawControl(std::string_view url) {
  return std::any_of(url.begin(), url.end(), [](unsigned char c) { return c <= ' ' || c == 0x7f; });
}

class SecurityTest : public ServiceTest {};

TEST_F(SecurityTest, SuiteAndAttachmentNamesFromInputNeverLeaveTheirDirectory) {
  const std::string m = "escape_" + std::to_string(::getpid());  // no one else's name
  std::vector<std::string> hostile = {"..", ".", "", std::string("x\0y", 3),
                                      std::string("ok\0/../", 7) + m};
  for (const char* prefix : {"../", "../../", "/tmp/", "sub/../../", ".", "..\\", "a/"}) {
    hostile.push_back(prefix + m);
  }
  auto& defaults = platform::current().userDefaults();
  for (const auto& name : hostile) {
    auto suite = defaults.suite(name);
    ASSERT_TRUE(suite) << name;
    suite->set("k", Value("v"));
    EXPECT_FALSE(suite->isPersistent()) << name;
    EXPECT_EQ(suite->object("k"), Value("v")) << "still works, in memory: " << name;
    // Attachments are plain files; only what is no plain file name is refused.
    if (name.find_first_of(std::string_view("/\0", 2)) != std::string::npos ||
        name.find_first_not_of('.') == std::string::npos) {
      EXPECT_FALSE(saveImageToDisk(name, Data{0xff, 0xd8, 0xff})) << name;
    }
  }
  EXPECT_FALSE(anyNamed(dataDirectory().parent_path(), m));
  EXPECT_FALSE(anyNamed(attachmentDirectory().parent_path(), m));
}

TEST_F(SecurityTest, DataDirectoryFromTheEnvironmentMustBeAbsolute) {
  const auto keep = [](const char* name) -> std::optional<std::string> {
    const char* value = std::getenv(name);
    return value ? std::optional<std::string>(value) : std::nullopt;
  };
  const auto savedData = keep("TAVRINO_DATA_DIR"), savedXdg = keep("XDG_DATA_HOME"),
             savedHome = keep("HOME");
  ::unsetenv("TAVRINO_DATA_DIR");

  // A relative XDG_DATA_HOME is invalid and ignored; the next place counts.
  ::setenv("XDG_DATA_HOME", "../../relative", 1);
  const fs::path resolved = platform::resolveDataDirectory({});
  EXPECT_TRUE(resolved.is_absolute()) << resolved;
  ::setenv("XDG_DATA_HOME", "/abs/data", 1);
  EXPECT_EQ(platform::resolveDataDirectory({}), fs::path("/abs/data/tavrino"));
  ::setenv("TAVRINO_DATA_DIR", "../elsewhere", 1);
  EXPECT_EQ(platform::resolveDataDirectory({}), fs::path("/abs/data/tavrino"));
  // Nothing left: no directory (never a shared temporary one).
  ::unsetenv("XDG_DATA_HOME");
  ::setenv("HOME", "relative", 1);
  EXPECT_EQ(platform::resolveDataDirectory({}), fs::path());

  for (const auto& [name, value] :
       {std::pair{"TAVRINO_DATA_DIR", savedData}, std::pair{"XDG_DATA_HOME", savedXdg},
        std::pair{"HOME", savedHome}}) {
    value ? ::setenv(name, value->c_str(), 1) : ::unsetenv(name);
  }
}

// Another local user must not read, plant or replace the stores.
TEST_F(SecurityTest, StoresLiveOnlyInAPrivateDirectoryInPrivateFiles) {
  const fs::path root = dataDirectory() / "dirs";
  const fs::path open = root / "open", linked = root / "linked", foreign = root / "foreign";
  fs::create_directories(open);
  fs::permissions(open, fs::perms::all);
  fs::create_directory(foreign);
  fs::create_directory_symlink(root / "fresh", linked);
  const bool root_user = ::geteuid() == 0;  // only root can give a folder away
  if (root_user) {
    ASSERT_EQ(::chown(foreign.c_str(), 65534, 65534), 0);
  }

  const std::vector<std::pair<fs::path, std::string>> cases = {
      {root / "fresh", ""},  // made by the SDK, and the link's target from then on
      {open, "is writable by group or others"},
      {linked, "is a symbolic link"},
      {foreign, root_user ? "belongs to another user" : ""},
      {fs::path(), "no data directory"}};
  for (const auto& [dir, refusal] : cases) {
    CapturingLog log;
    auto suite = platform::makeSqliteUserDefaults(dir, log)->suite("qiv_default");
    suite->set("uid", "visitor");
    EXPECT_EQ(suite->isPersistent(), refusal.empty()) << dir;
    if (!refusal.empty()) {
      EXPECT_TRUE(log.contains(refusal)) << dir;
      continue;
    }
    for (const auto& file : fs::directory_iterator(dir)) {
      EXPECT_EQ(file.status().permissions(), fs::perms::owner_read | fs::perms::owner_write)
          << file.path();
    }
  }
}

TEST_F(SecurityTest, UrlsSentNeverCarryRawControlCharacters) {
  const std::string nasty = std::string("a\r\nX-Injected: 1\0b c\t", 22);
  Util::setCookieToQIVDefaults("qivparam", nasty);
  Util::setCookieToQIVDefaults("qivtest", "1\r\n");
  for (const char* type : {"standart", "track", "push", "message", "inboxlist", "settings"}) {
    const std::string url = Util::createRequest(type, {{nasty, nasty}, {"p", nasty}});
    EXPECT_FALSE(holdsRawControl(url)) << type << ": " << url;
  }
  EXPECT_FALSE(holdsRawControl(Util::createURLSuffix({{nasty, nasty}})));
}

// The document tests cover the plain cases; HTML ends a script whatever the
// case of its tag, and values sit deep in the map or serve as keys.
TEST_F(SecurityTest, BannerValuesCannotEndTheBannerScript) {
  for (const std::string text :
       {"</SCRIPT ><img src=x onerror=alert(2)>", "</scr\\u0069pt>", "</", "\u2028\u2029<!--"}) {
    const Value params = {{"nested", {{"deep", Value::array({text})}}}, {text, "as a key"}};
    std::string page = banner::createHTMLContent(params);
    std::transform(page.begin(), page.end(), page.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    const auto start = page.find("<script>var banner_params=");
    ASSERT_NE(start, std::string::npos);
    EXPECT_EQ(page.find("</script", start),
              page.size() - std::string_view("</script></body></html>").size())
        << text;
    EXPECT_EQ(page.find("<!--", start), std::string::npos) << text;
  }
}

class HostRecorder : public runtime::Object {
 public:
  std::string className() const override { return "Recorder"; }
  void allowed(const Value&) { ++calls; }
  static inline int calls = 0;
};

class HostScreen : public ui::ViewController {
 public:
  HostScreen() : ViewController("Screen") {}
};

// Host methods are reached only through what the host registered and, once
// set, allowed.
TEST_F(SecurityTest, OnlyRegisteredAndAllowedHostMethodsCanBeCalled) {
  auto& registry = runtime::Registry::shared();
  registry.resetForTesting();
  HostRecorder::calls = 0;
  auto run = [](const Value& entries) {
    QivUtil::run_functions("A", Value{{"id", "7"}, {"run", {{"functions", entries}}}}, nullptr);
  };
  // Nothing registered yet: the class cannot be made or called.
  run(Value::array({{{"type", "A"}, {"name", "allowed"}, {"class", "Recorder"}}}));
  EXPECT_EQ(HostRecorder::calls, 0);

  registry.registerClass("Recorder", [] { return std::make_shared<HostRecorder>(); });
  registry.registerMethod("Recorder", "allowed", &HostRecorder::allowed);
  run(Value::array(
      {{{"type", "A"}, {"name", "allowed"}, {"class", "Recorder"}},
       {{"type", "A"}, {"name", "dealloc"}, {"class", "Recorder"}},
       {{"type", "A"}, {"name", "allowed:allowed"}, {"class", "Recorder"}},
       {{"type", "A"}, {"name", "allowed"}, {"class", "../Recorder"}},
       {{"type", "A"}, {"name", "system"}, {"class", "qiv"}},
       {{"type", "A"}, {"name", "allowed"}, {"class", std::string("Recorder\0x", 10)}}}));
  EXPECT_EQ(HostRecorder::calls, 1);

  HostRecorder direct;
  EXPECT_FALSE(registry.respondsToSelector(direct, "dealloc:"));

  // Once the host set allowed functions, they limit every call a campaign
  // makes by name, checked against the class the method would run on.
  int onScreen = 0;
  registry.registerMethod<HostScreen>("Screen", "allowed",
                                      [&](HostScreen&, const Value&) { ++onScreen; });
  const auto screen = std::make_shared<HostScreen>();
  const Value cookie = {{"cookie_name", "segment"}, {"cookie_value", "a"}};
  const Value campaign = {
      {"run",
       {{"functions",
         Value::array({{{"type", "C"}, {"name", "allowed"}, {"class", ""}},
                       {{"type", "C"}, {"name", "allowed"}, {"class", "Recorder"}},
                       {{"type", "C"}, {"name", "sc"}, {"class", "qiv"}, {"param", cookie}}})}}}};
  Tavrino client(baseUrl, "1234", "0");
  // Calls on the screen, on new Recorders, cookies set.
  const std::vector<std::pair<Value, std::vector<int>>> cases = {
      {nullptr, {2, 2, 1}},  // not set by the host: the registry decides
      {{{"*", 1}}, {2, 2, 1}},
      {{{"Recorder", {{"allowed", 1}}}}, {0, 2, 0}},
      {{{"Screen", {{"*", 1}}}, {"iOS_qiv.QivUtil", {{"sc", 1}}}}, {2, 0, 1}},
      {Value::object(), {0, 0, 0}}};
  for (const auto& [allowed, expected] : cases) {
    if (allowed.is_null()) {
      // What the first page view leaves when the host set nothing.
      processState().withConfig(
          [](SharedConfiguration& c) { c.allowedFunctions = Value::object(); });
    } else {
      client.setAllowedFunction(allowed);
    }
    onScreen = HostRecorder::calls = 0;
    Util::removeCookieFromQIVDefaults("segment");
    QivUtil::run_functions("C", campaign, screen);
    Util::invokeSomeMethod("allowed", Value::object(), "Recorder", screen);  // runs on the screen
    Util::invokeMethodFromName("allowed", "x", "Recorder");
    EXPECT_EQ((std::vector<int>{onScreen, HostRecorder::calls,
                                Util::readDefault("segment").empty() ? 0 : 1}),
              expected)
        << tavrino::describe(allowed);
  }
  registry.resetForTesting();
  EXPECT_FALSE(registry.perform(direct, "allowed:", Value("x")));
}

// Cookie instructions and cookie functions keep to campaign cookies.
TEST_F(SecurityTest, CampaignCookiesCannotWriteTheSdksOwnKeys) {
  std::vector<std::string> keys = words(
      "_cburl _s _enable_push uid uids qiv_token qivtest qivforce companyid memberid "
      "qiv_inbox_groupname qiv_api_key");
  for (const auto& key : keys) Util::setCookieToQIVDefaults(key, "sdk");
  std::vector<std::string> expected(keys.size(), "sdk");
  keys.push_back("segment");
  expected.push_back("campaign ");
  using Writer = void (*)(const std::string&);
  for (const Writer write : std::initializer_list<Writer>{
           [](const std::string& k) {
             engine::applyCookieInstruction({{"n", k}, {"v", "campaign"}});
           },
           [](const std::string& k) {
             QivUtil().sc({{"cookie_name", k}, {"cookie_value", "campaign"}});
           },
           [](const std::string& k) {
             QivUtil().ic({{"cookie_name", k}, {"cookie_value", "campaign"}});
           }}) {
    Util::removeCookieFromQIVDefaults("segment");
    std::vector<std::string> after;
    for (const auto& key : keys) {
      write(key);
      after.push_back(Util::readDefault(key).substr(0, 9));
    }
    EXPECT_EQ(after, expected);
  }
  // The service's "qiv_" cookies likewise.
  for (const char* name : {"token", "promo"}) {
    engine::applyCookieInstruction({{"n", name}, {"v", "campaign"}, {"dup", "true"}});
  }
  EXPECT_EQ(Util::readDefault("qiv_token"), "sdk");
  EXPECT_TRUE(Util::readDefault("qiv_promo").starts_with("campaign "));
}

class InAppBrowserSecurityTest : public ClickTest {};

TEST_F(InAppBrowserSecurityTest, LoadsOnlyHttpAndHttps) {
  for (const std::string target :
       {"httpx://shop.example/x", "http-evil://shop.example/", "httpfile:///etc/passwd",
        "HTTPS-x://shop.example/", "https://shop.example/x", "http://shop.example/y"}) {
    auto banner = popUp({{"zbid", "5"}, {"uapp", target}});
    ASSERT_TRUE(tapOk(banner)) << target;
    const bool web = target.starts_with("http://") || target.starts_with("https://");
    ASSERT_TRUE(banner->inAppBrowser || !web) << target;
    if (!banner->inAppBrowser) continue;
    const auto content = contentOf(*banner->inAppBrowser);
    if (web)
      EXPECT_EQ(content.request.url, target);
    else
      EXPECT_EQ(content.kind, platform::WebContent::Kind::none) << target;
  }
}

// The host compared is the one a web engine loads, and pages are web pages.
TEST_F(InAppBrowserSecurityTest, PagesLoadOnlyWebAddressesWhoseHostIsPlainlyAllowed) {
  processState().withConfig([](SharedConfiguration& c) {
    c.allowedDomains = {"shop.example", "Other.Example."};
  });
  // Only the last four load. The ninth holds a Cyrillic letter.
  const std::vector<std::string> urls = words(
      "http://127.0.0.1:18450\\@shop.example/x http://127.0.0.1\\.shop.example/ "
      "http://shop.example@127.0.0.1/ http://user@shop.example/ http://127.0.0.1#@shop.example/ "
      "http://127.0.0.1?@shop.example/ http://sho\tp.example/ http://shop%2eexample/ "
      "http://\u0455hop.example/ http://[::1]/ http://shop.example:99999/ "
      "javascript://shop.example/%0Aalert(1) ftp://shop.example/x data://shop.example/ "
      "https://shop.example/x HTTPS://SHOP.EXAMPLE:8443/x?next=http://a@b#c "
      "http://shop.example./x https://other.example/");
  for (const auto& url : urls) {
    const bool loads = &url >= &urls[urls.size() - 4];
    auto page = show({{"c10", url}}, "svc");
    ASSERT_TRUE(page->webView) << url;
    EXPECT_EQ(contentOf(*page->webView).kind == platform::WebContent::Kind::request, loads) << url;
  }
}

// Click targets, links in a banner's page and push links alike.
TEST_F(InAppBrowserSecurityTest, OpensOutsideNoSchemeThatRunsScriptOrReadsLocalContent) {
  const std::vector<std::string> refused = {
      "javascript:alert(1)", "JavaScript://x/%0Aalert(1)",  "vbscript:msgbox(1)",
      "data:text/html,x",    "DATA:text/html;base64,PHA+",  "file:///etc/passwd",
      "File:/etc/passwd",    "blob:https://shop.example/1", "about:blank",
      "ABOUT://config"};
  const std::vector<std::string> allowed = {"shopapp://product/1", "mailto:a@shop.example",
                                            "https://shop.example/x"};
  enableDebugLog();
  auto page = show({{"cap", "x"}}, "lbcs");
  std::vector<std::string> expected;
  for (const auto* group : {&refused, &allowed}) {
    for (const auto& url : *group) {
      ASSERT_TRUE(tapOk(popUp({{"zbid", "5"}, {"uapp", url}, {"u_target", "1"}}))) << url;
      navigate(*page->webView, platform::NavigationType::linkActivated, url);
      Util::pushClicked(Value{{"l", url}}, Util::kOrganicAction);
      if (group == &allowed) expected.insert(expected.end(), 3, url);
    }
  }
  EXPECT_EQ(opened(), expected);
  EXPECT_TRUE(log().contains("push click link scheme refused : javascript:alert(1)"));
}

}  // namespace
}  // namespace tavrino::testing
