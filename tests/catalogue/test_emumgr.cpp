// Emulator manager: lazy creation, wrap-around switching, notifications and
// the state it restores and saves.
#include <memory>

#include "catalogue/emumgr.h"
#include "catalogue_fixture.h"
#include "support/fileutil.h"
#include "support/logfile.h"

using Marvane::Emulator_Manager;

namespace {

// Records every change notification and, when it was given a manager, the index current at that
// moment, so a test can compare the whole sequence of switches; polls are only counted.
struct Recording_Listener : Marvane::Emulator_Manager_Listener {
    // With no manager, emulator_manager_changed still counts changes but leaves indices empty.
    explicit Recording_Listener(Emulator_Manager* m = nullptr) : manager(m) {}
    void emulator_manager_changed() override
    {
        ++changes;
        if (manager)
            indices.push_back(manager->get_current_emulator_index());
    }
    void poll_emulator_manager() override { ++polls; }
    Emulator_Manager* manager;
    int changes = 0;
    int polls = 0;
    std::vector<unsigned> indices;
};

class Manager_Test : public Catalogue_Test {
protected:
    // marvo.cfg listing the names, and a valid ROM-list emulator for each
    // name given in `valid` with one game.
    std::unique_ptr<Emulator_Manager> make(const std::string& emulators, const std::vector<std::string>& valid,
                                           const std::string& state = "")
    {
        // The path_prefix value reaches each emulator; with "pre/" its directory() reads "pre/."
        // in the lazy-creation test.
        write_file("marvo.cfg", "[Main]\nemulators=" + emulators + "\npath_prefix=pre/\n");
        for (const std::string& name : valid) {
            write_emulator(name, "name=Title " + name + "\nexecutable=emu\nuse_rom_file=yes\n");
            write_file("config/" + name + ".rom", "game\n");
        }
        if (!state.empty())
            write_file("marvo.sta", state);
        // The manager is handed raw pointers to both files; the fixture owns them through config_
        // and state_file_.
        config_ = std::make_unique<Config_File>("marvo.cfg");
        state_file_ = std::make_unique<Config_File>("marvo.sta");
        return std::make_unique<Emulator_Manager>(config_.get(), state_file_.get());
    }

    std::unique_ptr<Config_File> config_;
    std::unique_ptr<Config_File> state_file_;
};

}  // namespace

TEST_F(Manager_Test, SwitchingWrapsAroundThreeEmulators)
{
    // Three names, and a stored current_emu of 2 for restore_state to pick up.
    auto mgr = make("A B C", {"A", "B", "C"}, "[Main]\ncurrent_emu=2\n");
    Recording_Listener listener(mgr.get());
    // set_listener notifies once straight away, which gives the first 0 in the expected sequence.
    mgr->set_listener(&listener);
    // restore_state moves to the stored 2 and notifies: the second entry.
    mgr->restore_state();
    // Incrementing from the last index wraps: 2 + 1 gives 0.
    mgr->increment_emulator_index();
    // Decrementing from 0 wraps to 2, and the next decrement gives 1, so the current one ends as
    // B.
    mgr->decrement_emulator_index();
    mgr->decrement_emulator_index();
    EXPECT_EQ(listener.indices, (std::vector<unsigned>{0, 2, 0, 2, 1}));
    EXPECT_EQ(mgr->get_number_of_emulators(), 3u);
    EXPECT_EQ(mgr->get_current_emulator()->name(), "Title B");
}

TEST_F(Manager_Test, OneEmulatorStaysCurrentAndStillNotifies)
{
    // With a single emulator, a switch in either direction lands on 0 again, yet set_listener and
    // both switches each notify: three 0 entries.
    auto mgr = make("A", {"A"});
    Recording_Listener listener(mgr.get());
    mgr->set_listener(&listener);
    mgr->increment_emulator_index();
    mgr->decrement_emulator_index();
    EXPECT_EQ(listener.indices, (std::vector<unsigned>{0, 0, 0}));
}

TEST_F(Manager_Test, NoEmulatorsMeansNoCurrentAndNoNotifications)
{
    // No names at all; the stored current_emu=3 must not make up a current emulator.
    auto mgr = make("", {}, "[Main]\ncurrent_emu=3\n");
    EXPECT_EQ(mgr->get_number_of_emulators(), 0u);
    EXPECT_EQ(mgr->get_current_emulator(), nullptr);
    Recording_Listener listener(mgr.get());
    mgr->set_listener(&listener);
    // Reset the count after set_listener so that only the two switching calls are measured.
    listener.changes = 0;
    mgr->increment_emulator_index();
    mgr->decrement_emulator_index();
    EXPECT_EQ(listener.changes, 0);
    // Saving with no emulators still writes current_emu, as 0.
    mgr->save_state();
    mgr.reset();
    Config_File state("marvo.sta");
    std::unique_ptr<Config_Section> main(state.get_section("Main"));
    // The default -7 tells a missing key apart from a written 0.
    EXPECT_EQ(main->get_int("current_emu", -7), 0);
}

TEST_F(Manager_Test, OutOfRangeCurrentEmuKeepsIndexZeroAndNotifiesOnce)
{
    // 3 equals the number of emulators, so it is out of range just like 5 and -1; junk is no
    // number at all. Each must leave index 0.
    for (const char* value : {"3", "5", "-1", "junk"}) {
        auto mgr = make("A B C", {"A", "B", "C"}, std::string("[Main]\ncurrent_emu=") + value + "\n");
        Recording_Listener listener(mgr.get());
        mgr->set_listener(&listener);
        // Drop what set_listener added, so only what restore_state notifies is compared: exactly
        // one 0.
        listener.indices.clear();
        mgr->restore_state();
        EXPECT_EQ(listener.indices, (std::vector<unsigned>{0})) << value;
    }
}

TEST_F(Manager_Test, AtMostSixteenNamesAndQuotedNamesKeepTheirBlanks)
{
    // Seventeen names give sixteen slots; counting needs no emulator config because none is
    // created until it becomes current.
    auto many = make("A B C D E F G H I J K L M N O P Q", {});
    EXPECT_EQ(many->get_number_of_emulators(), 16u);
    // A generated category name keeps the blank before its dot.
    auto mgr = make("\"Maze \" A", {"Maze ", "A"});
    ASSERT_EQ(mgr->get_number_of_emulators(), 2u);
    ASSERT_NE(mgr->get_current_emulator(), nullptr);
    // The name line written is "name=Title Maze " with a trailing blank, which name() does not
    // keep, while config_name() keeps the blank of the quoted name.
    EXPECT_EQ(mgr->get_current_emulator()->name(), "Title Maze");  // found config/Maze .cfg
    EXPECT_EQ(mgr->get_current_emulator()->config_name(), "Maze ");
}

TEST_F(Manager_Test, NullListenerIsAcceptedAndEmulatorsAreCreatedLazily)
{
    auto mgr = make("A B", {"A", "B"});
    // A null listener must be accepted; the switch below then notifies nobody.
    mgr->set_listener(nullptr);
    mgr->increment_emulator_index();
    Marvane::Emulator* b = mgr->get_current_emulator();
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->name(), "Title B");
    EXPECT_EQ(b->directory(), "pre/.");  // the path prefix reaches the emulator
    // A second call returns the same pointer: the emulator is made once and kept.
    EXPECT_EQ(mgr->get_current_emulator(), b);
}

TEST_F(Manager_Test, LoadingPollsArePassedToTheListener)
{
    auto mgr = make("A", {"A"});
    // No manager given: only the polls forwarded while loading are of interest.
    Recording_Listener listener;
    mgr->set_listener(&listener);
    // This first request is what creates A and so what triggers its polls.
    ASSERT_NE(mgr->get_current_emulator(), nullptr);
    EXPECT_EQ(listener.polls, 2);  // after the settings, after the one game
}

TEST_F(Manager_Test, InvalidConfigurationIsLoggedOnceAndShownAsInvalid)
{
    std::filesystem::create_directory("logs");
    LogFile::open_log_file("logs/marvo.log");
    // A is valid, Bad gets a config below, and Gone has none.
    auto mgr = make("A Bad Gone", {"A"});  // config/Gone.cfg does not exist
    // Written after the manager exists but before Bad is first made current; with lazy creation
    // this is the file Bad reads.
    write_emulator("Bad", "executable=emu\n");
    ASSERT_NE(mgr->get_current_emulator(), nullptr);
    mgr->increment_emulator_index();
    Marvane::Emulator* bad = mgr->get_current_emulator();
    ASSERT_NE(bad, nullptr);
    EXPECT_EQ(bad->name(), "Invalid Configuration");
    // An invalid slot keeps its config name in the description, in brackets.
    EXPECT_EQ(bad->description(), "(Bad)");
    const std::string gone_line = "[Info] Invalid emulator config for Gone\n";
    EXPECT_EQ(read_file("logs/marvo.log").find(gone_line), std::string::npos) << "made before it became current";
    mgr->increment_emulator_index();
    EXPECT_EQ(mgr->get_current_emulator()->name(), "Invalid Configuration");
    EXPECT_NE(read_file("logs/marvo.log").find(gone_line), std::string::npos);
    // Around once more, through Gone to A, so that the next increment returns to Bad.
    mgr->increment_emulator_index();
    mgr->get_current_emulator();
    mgr->increment_emulator_index();
    // The invalid emulator is kept like a valid one, so returning to Bad yields the same object
    // and logs nothing again.
    EXPECT_EQ(mgr->get_current_emulator(), bad);
    const std::string log = read_file("logs/marvo.log");
    const std::string line = "[Info] Invalid emulator config for Bad\n";
    ASSERT_NE(log.find(line), std::string::npos);
    // Searching again from just past the first match finds no second line for Bad.
    EXPECT_EQ(log.find(line, log.find(line) + 1), std::string::npos);
    mgr->save_state();  // the invalid slot writes nothing
    // find and rfind agree only when "selected_index" occurs at most once: A writes it, while Bad
    // and Gone add nothing.
    EXPECT_EQ(read_file("marvo.sta").find("selected_index"), read_file("marvo.sta").rfind("selected_index"));
}

TEST_F(Manager_Test, SavingLeavesEmulatorsNotVisitedAlone)
{
    // B has stored values but is never visited, so saving must keep 7 and 4.
    auto mgr = make("A B C", {"A", "B", "C"}, "[Main]\ncurrent_emu=0\n[B]\nselected_index=7\nfirst_shown_index=4\n");
    mgr->set_listener(nullptr);
    mgr->restore_state();
    mgr->get_current_emulator()->set_selected_index(1);
    // Going back from 0 wraps to 2, making C current.
    mgr->decrement_emulator_index();
    Marvane::Emulator* c = mgr->get_current_emulator();
    c->set_selected_index(9);
    c->set_first_shown_index(8);
    mgr->save_state();
    mgr.reset();
    Config_File state("marvo.sta");
    // -1 marks a key that is absent.
    auto get = [&](const std::string& section, const std::string& key) {
        std::unique_ptr<Config_Section> s(state.get_section(section));
        return s->get_int(key, -1);
    };
    // C was current at save time, so current_emu is 2.
    EXPECT_EQ(get("Main", "current_emu"), 2);
    EXPECT_EQ(get("A", "selected_index"), 1);
    // A's first_shown_index was never set and is saved as 0.
    EXPECT_EQ(get("A", "first_shown_index"), 0);
    EXPECT_EQ(get("B", "selected_index"), 7);
    EXPECT_EQ(get("B", "first_shown_index"), 4);
    EXPECT_EQ(get("C", "selected_index"), 9);
    EXPECT_EQ(get("C", "first_shown_index"), 8);
}

TEST_F(Manager_Test, NamesDifferingInCaseShareOneStateSection)
{
    // Both names find config/Neo.cfg; the stored section is written in lower case.
    auto mgr = make("Neo NEO", {"Neo"}, "[neo]\nselected_index=3\n");
    mgr->set_listener(nullptr);
    // The [neo] section is found for "Neo" although the case differs.
    EXPECT_EQ(mgr->get_current_emulator()->get_selected_index(), 3u);
    // This 4 lives only in the first slot until saving, so the second slot below still reads the
    // stored 3.
    mgr->get_current_emulator()->set_selected_index(4);
    mgr->increment_emulator_index();
    // "NEO" finds config/Neo.cfg ignoring case and reads the same section.
    EXPECT_EQ(mgr->get_current_emulator()->get_selected_index(), 3u);
    mgr->get_current_emulator()->set_selected_index(6);
    // Both slots write into the same section; the second slot's 6 overwrites the first slot's 4.
    mgr->save_state();
    mgr.reset();
    Config_File state("marvo.sta");
    std::unique_ptr<Config_Section> s(state.get_section("NEO"));
    EXPECT_EQ(s->get_int("selected_index", -1), 6);  // the later slot wins
}
