// Where the stores live, and what campaign data may reach: host code, the
// SDK's own keys, pages to load and links to open.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "banner/click_test.hpp"
#include "campaign/answer/engine_state.hpp"
#include "core/links/link_checks.hpp"
#include "core/shared_configuration.hpp"
#include "platform/sqlite_user_defaults.hpp"
#include "support/service_test.hpp"
#include "tavrino/platform/linux.hpp"
#include "tavrino/qiv_util.hpp"
#include "tavrino/runtime/registry.hpp"
#include "tavrino/util/invocation.hpp"
#include "tavrino/util/store.hpp"

namespace tavrino::testing {
namespace {

namespace fs = std::filesystem;

class SecurityTest : public ServiceTest {};

// Another local user must not read, plant or replace the stores.
TEST_F(SecurityTest, StoresLiveOnlyInAPrivateAbsoluteDirectoryInPrivateFiles) {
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
    EXPECT_TRUE(refusal.empty() || log.contains(refusal)) << dir;
    if (!refusal.empty()) continue;
    for (const auto& file : fs::directory_iterator(dir)) {
      EXPECT_EQ(file.status().permissions(), fs::perms::owner_read | fs::perms::owner_write)
          << file.path();
    }
  }
  // The data directory from the environment must be absolute.
  const char* names[] = {"TAVRINO_DATA_DIR", "XDG_DATA_HOME", "HOME"};
  std::vector<std::optional<std::string>> saved;
  for (const char* name : names) {
    const char* value = std::getenv(name);
    saved.push_back(value ? std::optional<std::string>(value) : std::nullopt);
  }
  // A relative place is ignored and the next one counts; with none left, no
  // directory (never a shared temporary one).
  const std::pair<std::vector<const char*>, fs::path> places[] = {
      {{"", "../../relative", "/home/u"}, "/home/u/.local/share/tavrino"},
      {{"../elsewhere", "", "relative"}, ""}};
  for (const auto& [values, expected] : places) {
    for (std::size_t i = 0; i < values.size(); ++i) ::setenv(names[i], values[i], 1);
    EXPECT_EQ(platform::resolveDataDirectory({}), expected) << values[1];
  }
  for (std::size_t i = 0; i < saved.size(); ++i) {
    saved[i] ? ::setenv(names[i], saved[i]->c_str(), 1) : ::unsetenv(names[i]);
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

// Host methods are reached only through what the host allowed, once set.
TEST_F(SecurityTest, OnlyAllowedHostMethodsCanBeCalled) {
  auto& registry = runtime::Registry::shared();
  registry.resetForTesting();
  registry.registerClass("Recorder", [] { return std::make_shared<HostRecorder>(); });
  registry.registerMethod("Recorder", "allowed", &HostRecorder::allowed);
  int onScreen = 0;
  registry.registerMethod<HostScreen>("Screen", "allowed",
                                      [&](HostScreen&, const Value&) { ++onScreen; });
  const auto screen = std::make_shared<HostScreen>();
  const auto entry = [](const char* name, const char* cls) {
    return Value{{"type", "C"}, {"name", name}, {"class", cls}};
  };
  Value cookie = entry("sc", "qiv");
  cookie["param"] = {{"cookie_name", "segment"}, {"cookie_value", "a"}};
  const Value campaign = {{"run",
                           {{"functions", Value::array({entry("allowed", ""),
                                                        entry("allowed", "Recorder"), cookie})}}}};
  Tavrino client(baseUrl, "1234", "0");
  // Calls on the screen, on new Recorders, cookies set.
  const std::vector<std::pair<Value, std::vector<int>>> cases = {
      {{{"Recorder", {{"allowed", 1}}}}, {0, 2, 0}},
      {{{"Screen", {{"*", 1}}}, {"iOS_qiv.QivUtil", {{"sc", 1}}}}, {2, 0, 1}},
      {Value::object(), {0, 0, 0}}};
  for (const auto& [allowed, expected] : cases) {
    client.setAllowedFunction(allowed);
    onScreen = HostRecorder::calls = 0;
    Util::removeCookieFromQIVDefaults("segment");
    QivUtil::run_functions("C", campaign, screen);
    Util::invokeSomeMethod("allowed", Value::object(), "Recorder", screen);  // runs on the screen
    Util::invokeMethodFromName("allowed", "x", "Recorder");
    EXPECT_EQ(
        (std::vector<int>{onScreen, HostRecorder::calls, !Util::readDefault("segment").empty()}),
        expected)
        << tavrino::describe(allowed);
  }
  registry.resetForTesting();
  HostRecorder direct;
  EXPECT_FALSE(registry.perform(direct, "allowed:", Value("x")));
}

// Cookie instructions and cookie functions keep to campaign cookies, and the
// service's "qiv_" cookies likewise.
TEST_F(SecurityTest, CampaignCookiesCannotWriteTheSdksOwnKeys) {
  std::vector<std::string> keys = words("_cburl _s uid qiv_token qivtest companyid qiv_api_key");
  for (const auto& key : keys) Util::setCookieToQIVDefaults(key, "sdk");
  std::vector<std::string> expected(keys.size(), "sdk");
  keys.push_back("segment");
  expected.push_back("campaign ");
  for (int writer = 0; writer < 3; ++writer) {
    Util::removeCookieFromQIVDefaults("segment");
    std::vector<std::string> after;
    for (const auto& key : keys) {
      const Value named = {{"cookie_name", key}, {"cookie_value", "campaign"}};
      writer == 0   ? engine::applyCookieInstruction({{"n", key}, {"v", "campaign"}})
      : writer == 1 ? QivUtil().sc(named)
                    : QivUtil().ic(named);
      after.push_back(Util::readDefault(key).substr(0, 9));
    }
    EXPECT_EQ(after, expected);
  }
  for (const char* name : {"token", "promo"}) {
    engine::applyCookieInstruction({{"n", name}, {"v", "campaign"}, {"dup", "true"}});
  }
  EXPECT_EQ(Util::readDefault("qiv_token"), "sdk");
  EXPECT_TRUE(Util::readDefault("qiv_promo").starts_with("campaign "));
}

class InAppBrowserSecurityTest : public ClickTest {};

// The host compared is the one a web engine loads, and pages are web pages.
TEST_F(InAppBrowserSecurityTest, PagesLoadOnlyWebAddressesWhoseHostIsPlainlyAllowed) {
  processState().withConfig([](SharedConfiguration& c) {
    c.allowedDomains = {"shop.example", "Other.Example."};
  });
  // Only the last three load. The sixth holds a Cyrillic letter.
  const std::vector<std::string> urls = words(
      "http://127.0.0.1:18450\\@shop.example/x http://shop.example@127.0.0.1/ "
      "http://127.0.0.1#@shop.example/ http://sho\tp.example/ http://shop%2eexample/ "
      "http://\u0455hop.example/ http://shop.example:99999/ javascript://shop.example/%0Aalert(1) "
      "ftp://shop.example/x http-evil://shop.example/ "
      "HTTPS://SHOP.EXAMPLE:8443/x?next=http://a@b#c "
      "http://shop.example./x https://other.example/");
  for (const auto& url : urls) {
    const bool loads = &url >= &urls[urls.size() - 3];
    auto page = show({{"c10", url}}, "svc");
    ASSERT_TRUE(page->webView) << url;
    EXPECT_EQ(contentOf(*page->webView).kind == platform::WebContent::Kind::request, loads) << url;
  }
}

// What click targets, links in a banner's page and push links may open
// outside (their paths are held to this check by the click fuzz target).
TEST_F(SecurityTest, NoSchemeThatRunsScriptOrReadsLocalContentOpensOutside) {
  enableDebugLog();
  for (const char* url : {"javascript:alert(1)", "JavaScript://x/%0Aalert(1)", "vbscript:msgbox(1)",
                          "DATA:text/html;base64,PHA+", "File:/etc/passwd",
                          "blob:https://shop.example/1", "about:blank"}) {
    EXPECT_FALSE(links::mayOpenOutside(url, "push click link")) << url;
  }
  for (const char* url :
       {"shopapp://product/1", "mailto:a@shop.example", "https://shop.example/x"}) {
    EXPECT_TRUE(links::mayOpenOutside(url, "push click link")) << url;
  }
  EXPECT_TRUE(log().contains("push click link scheme refused : javascript:alert(1)"));
}

}  // namespace
}  // namespace tavrino::testing
