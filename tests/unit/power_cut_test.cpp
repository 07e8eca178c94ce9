// Whole runs of both programs in memory with the power cut at each file call in turn, and once
// after the run. What the cut leaves (only what was synced) holds every file of the run's set,
// and after exit 0 the new set itself; the next run's recovery leaves the set all of one
// generation, the old or the new, the new one whenever the run had ended with 0; an ordinary run
// then ends with 0 and leaves what it leaves after that recovery. The same with the process
// killed in place of the power cut.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/commit.h"
#include "common/errors.h"
#include "common/file_system.h"
#include "tests/unit/fault_file_system.h"
#include "tests/unit/memory_file_system.h"
#include "tests/unit/program_runs.h"

namespace {

using Files = std::map<std::string, std::string>;
using faultfs::Fault;
using memfs::MemoryFileSystem;

using runs::kPrograms;
using runs::Program;

std::unique_ptr<MemoryFileSystem> holding(const Files& files) {
    auto memory = std::make_unique<MemoryFileSystem>();
    for (const auto& [name, bytes] : files) memory->put(name, bytes);
    return memory;
}

// What the next run does first: the lock taken, an interrupted commit completed or undone,
// temporary files removed, the lock let go.
void recover(MemoryFileSystem& memory, const Program& program) {
    const board::FileSystemOverride use(memory);
    try {
        board::FileSet files(program.set[0], "commit");
        for (const std::string& name : program.set) files.also(name);
        files.lock({});
        files.recover();
    } catch (const board::IoError& error) {
        ADD_FAILURE() << "the recovery stopped: " << board::runtime_error_line(error);
    }
}

// The sets of files a run may leave: as before, the board log perhaps with the run's first line
// (the old generation), or as the run leaves them when nothing befalls it (the new one).
struct Generations {
    std::vector<Files> old_sets;
    Files new_set;
};

Generations generations_of(const Program& program) {
    const auto memory = holding(program.before);
    EXPECT_EQ(runs::run_with(*memory, program), 0);
    Generations out{{program.before}, memory->files()};
    for (const std::string& name : program.set) {
        EXPECT_NE(out.new_set.at(name), program.before.at(name)) << "the run leaves " << name;
    }
    if (!program.log.empty()) {
        const std::string& before = program.before.at(program.log);
        const std::string& after = out.new_set.at(program.log);
        Files started = program.before;
        started[program.log] = after.substr(0, after.find('\n', before.size()) + 1);
        out.old_sets.push_back(started);
    }
    return out;
}

// The names whose bytes differ between the two, missing ones too.
std::string differences(const Files& got, const Files& want) {
    std::string out;
    for (const auto& [name, bytes] : got) {
        if (want.count(name) == 0 || want.at(name) != bytes) out += " " + name;
    }
    for (const auto& [name, bytes] : want) {
        if (got.count(name) == 0) out += " " + name + "(missing)";
    }
    return out;
}

// Cuts the run of `program` as `fault` does at the counted call numbered `at`, or after the run
// when it makes fewer, and checks what the next run finds and leaves. Answers whether the cut
// came within the run.
bool check_a_cut_at(const Program& program, const Generations& generations, Fault fault,
                    long at) {
    const auto memory = holding(program.before);
    faultfs::FaultFileSystem cut(*memory, faultfs::Calls::all(), at, fault);
    const int code = runs::run_with(cut, program);
    const bool within = cut.struck();
    SCOPED_TRACE(std::string("cut at ") + (within ? name_of(cut.struck_at()) : "the run's end"));
    EXPECT_TRUE(within || code == 0) << code;
    const std::unique_ptr<MemoryFileSystem> left =
        within ? cut.image()
               : fault == Fault::kPowerCut ? memory->power_cut_image() : memory->kill_image();
    const Files found = left->files();
    for (const std::string& name : program.set) EXPECT_EQ(found.count(name), 1u) << name;
    if (!within) {
        // After exit 0 the new set stands as it is; only the run's own hidden files may be left.
        Files shown = found;
        std::erase_if(shown, [](const auto& file) { return file.first[0] == '.'; });
        EXPECT_TRUE(shown == generations.new_set)
            << "the image after exit 0 differs in" << differences(shown, generations.new_set);
    }

    const std::unique_ptr<MemoryFileSystem> again = left->kill_image();
    recover(*left, program);
    const Files recovered = left->files();
    const bool is_old = std::find(generations.old_sets.begin(), generations.old_sets.end(),
                                  recovered) != generations.old_sets.end();
    const bool is_new = recovered == generations.new_set;
    EXPECT_TRUE(is_new || (is_old && within))
        << (within ? "" : "the run had ended with 0; ") << "differs from the new set in"
        << differences(recovered, generations.new_set) << "; from the old set in"
        << differences(recovered, generations.old_sets[0]);

    const auto clean = holding(recovered);
    EXPECT_EQ(runs::run_with(*again, program), 0);
    EXPECT_EQ(runs::run_with(*clean, program), 0);
    EXPECT_EQ(again->files(), clean->files());
    return within;
}

void cut_at_every_call(Fault fault) {
    for (const Program& program : kPrograms) {
        SCOPED_TRACE(program.name);
        const Generations generations = generations_of(program);
        for (long at = 1;; ++at) {
            SCOPED_TRACE("counted call " + std::to_string(at));
            if (!check_a_cut_at(program, generations, fault, at)) break;
        }
    }
}

TEST(PowerCut, EveryCutLeavesOneGenerationAndTheNewOneAfterExit0) {
    cut_at_every_call(Fault::kPowerCut);
}

TEST(PowerCut, EveryKillLeavesOneGenerationAndTheNewOneAfterExit0) {
    cut_at_every_call(Fault::kKill);
}

}  // namespace
