// A core (fixture of the core tests) and a connection manager of one context side by side,
// with helpers that run a console command and read back its debug-print lines.
#ifndef ZORTEST_MAINT_FIXTURE_H
#define ZORTEST_MAINT_FIXTURE_H

#include <string>
#include <vector>

#include "cm/cm_fixture.h"
#include "core/core_fixture.h"
#include "zorhttp/maint.h"

namespace zortest::maint {

class MaintTest : public core::CoreTest {
protected:
    CmSetup m_cm{1};
    void SetUp() override {
        core::CoreTest::SetUp();
        ASSERT_EQ(FakeCm::Get().Register(), 0u);
        ASSERT_EQ(m_cm.Init(), 0u);
        TagCmMutexes();
        FakeHost::Get().dbg.clear();
    }
    void TearDown() override {
        HttpApiCmDeInit();
        core::CoreTest::TearDown();
    }
    static HttpCmCtx *CmCtx() { return zortest::Ctx(0); }

    // Runs one command with a content buffer of exactly the given bytes; the printed lines at
    // level 2 (the Entry print and the entry trace left out).
    std::vector<std::string> Run(uint8_t cmd, std::vector<uint8_t> content, uint32_t *pulRet = nullptr) {
        FakeHost &h = FakeHost::Get();
        h.dbg.clear();
        const uint32_t r = HttpApiDebugControl(cmd, content.empty() ? nullptr : content.data());
        if (pulRet != nullptr) *pulRet = r;
        std::vector<std::string> out;
        for (const LogLine &l : h.dbg) {
            if (l.level == 1 && l.text.rfind("FILE:", 0) == 0) continue;  // function-entry trace
            EXPECT_EQ(l.level, 2u) << l.text;
            if (l.text.rfind("Function:", 0) != 0) out.push_back(l.text);
        }
        return out;
    }
};

}  // namespace zortest::maint

#endif
