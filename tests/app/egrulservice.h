// A register service for the tests on a free loopback port: its search
// address answers the query's "inn" with a fixed document (several dated
// results, results that count as not found, an ended registration), a
// server error or a body that is no XML, and records each query.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "tests/browser/loopbackserver.h"

namespace tarq::testing {

class TEgrulService {
 public:
  TEgrulService() {
    server_.Server().Get("/search", [this](const httplib::Request& request,
                                          httplib::Response& response) {
      const std::string inn = request.get_param_value("inn");
      {
        std::lock_guard lock(mutex_);
        queries_.push_back(request.get_param_value("dat") + "|" + inn);
      }
      if (inn == "7701000005") {
        response.status = 500;
        return;
      }
      response.set_content(Answer(inn), "text/xml; charset=utf-8");
    });
  }
  void Start() { server_.Start(); }
  std::string Url() const { return server_.Url("/search"); }
  std::vector<std::string> Queries() {
    std::lock_guard lock(mutex_);
    return queries_;
  }

 private:
  static std::string Answer(const std::string& inn) {
    const std::string head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><results>";
    if (inn == "7701000001")
      return head +
             "<result status=\"1\" sdate=\"01.01.2010\" full_name=\"ООО &quot;Ромашка&quot;\" "
             "address=\"Москва, ул. Лесная, 1\" ogrn=\"1027700000011\" special_name=\"\" "
             "cancelled=\"\"/></results>";
    if (inn == "7701000002")
      return head +
             "<result status=\"1\" sdate=\"01.01.2015\" full_name=\"ООО Лютик-старый\"/>"
             "<result status=\"1\" sdate=\"01.06.2020\" full_name=\"ООО &quot;ЛЮТИК-2&quot;\"/>"
             "<result status=\"1\" sdate=\"01.04.2025\" full_name=\"ООО Лютик-будущий\"/>"
             "<result status=\"1\" sdate=\"01.06.2020\" full_name=\"ООО Лютик-второй\"/>"
             "</results>";
    if (inn == "7701000003")
      return head +
             "<result status=\"0\" sdate=\"01.01.2015\" full_name=\"Нет\"/>"
             "<result status=\"1000\" sdate=\"01.01.2016\" full_name=\"Нет\"/></results>";
    if (inn == "7701000004")
      return head +
             "<result status=\"2\" sdate=\"01.01.2000\" full_name=\"ООО Василек\" "
             "address=\"г. Тверь, ул. Мира, 4\" ogrn=\"1027700000044\" "
             "special_name=\"ВАСИЛЁК\" cancelled=\"20.03.2025\"/></results>";
    if (inn == "7701000006") return "no xml at all";
    return head + "</results>";
  }

  test::TLoopbackServer server_;
  std::mutex mutex_;
  std::vector<std::string> queries_;
};

}  // namespace tarq::testing
