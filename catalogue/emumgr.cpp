/*
 * Keeps one slot per emulator in the configured list, by position. An emulator is built when it is
 * first fetched as current, and its saved menu position is restored then. Each change of index or
 * listener reaches the listener through notify.
 */
#include "catalogue/emumgr.h"

#include "support/fileutil.h"
#include "support/logfile.h"

namespace Marvane {

Null_Emulator_Manager_Listener* Null_Emulator_Manager_Listener::instance()
{
    // A function-local static, built on the first call and shared by every user without a listener
    // of its own.
    static Null_Emulator_Manager_Listener shared;
    return &shared;
}

Emulator_Manager::Emulator_Manager(Config_File* config, Config_File* state)
    : state_file_(state),
      listener_(Null_Emulator_Manager_Listener::instance())
{
    {
        std::unique_ptr<Config_Section> section(config->get_section(CONFIG_SECTION));
        names_.reset(section->get_string_list(CONFIG_EMULATORS));
        path_prefix_ = section->get_string(CONFIG_PATH_PREFIX, "");
    }
    // A missing emulators list becomes an empty one, so names_ is never null and the count is
    // zero.
    if (!names_)
        names_ = std::make_unique<std::vector<std::string>>();
    emulators_.resize(names_->size());
    loaded_.assign(names_->size(), false);
}

Emulator_Manager::~Emulator_Manager()
{
    // The emulators go before the name list, the reverse of the order member destruction alone
    // would give.
    emulators_.clear();
    names_.reset();
}

void Emulator_Manager::notify()
{
    listener_->emulator_manager_changed();
}

void Emulator_Manager::poll_emulator_listener()
{
    listener_->poll_emulator_manager();
}

void Emulator_Manager::restore_state()
{
    int value;
    {
        std::unique_ptr<Config_Section> section(state_file_->get_section(STATE_SECTION));
        value = section->get_int(STATE_CURRENT_EMU, 0);
    }
    // A negative stored value turns into a huge unsigned one and fails like any index past the
    // end, so the index stays as it was.
    if (static_cast<unsigned>(value) < get_number_of_emulators())
        current_index_ = static_cast<unsigned>(value);
    notify();
}

void Emulator_Manager::save_state()
{
    // Only emulators already loaded save; an unvisited one keeps what the state file held.
    for (const std::unique_ptr<Emulator>& emulator : emulators_)
        if (emulator)
            emulator->save_state(state_file_);
    std::unique_ptr<Config_Section> section(state_file_->get_section(STATE_SECTION));
    section->set_int(STATE_CURRENT_EMU, static_cast<int>(current_index_));
}

void Emulator_Manager::set_listener(Emulator_Manager_Listener* new_listener)
{
    // The new listener is told at once.
    listener_ = new_listener ? new_listener : Null_Emulator_Manager_Listener::instance();
    notify();
}

unsigned Emulator_Manager::get_number_of_emulators() const
{
    return static_cast<unsigned>(names_->size());
}

Emulator* Emulator_Manager::get_current_emulator()
{
    if (current_index_ >= get_number_of_emulators())
        return nullptr;
    load_emulator_if_necessary();
    return emulators_[current_index_].get();
}

unsigned Emulator_Manager::get_current_emulator_index() const
{
    return current_index_;
}

void Emulator_Manager::increment_emulator_index()
{
    const unsigned count = get_number_of_emulators();
    if (count == 0)
        return;
    current_index_ = current_index_ + 1 >= count ? 0 : current_index_ + 1;
    notify();
}

void Emulator_Manager::decrement_emulator_index()
{
    const unsigned count = get_number_of_emulators();
    if (count == 0)
        return;
    // With three emulators, 0 goes to 2; an index past the end also lands on the last.
    current_index_ = current_index_ == 0 || current_index_ >= count ? count - 1 : current_index_ - 1;
    notify();
}

void Emulator_Manager::load_emulator_if_necessary()
{
    if (loaded_[current_index_])
        return;
    const std::string& name = (*names_)[current_index_];
    Emulator* emulator;
    try {
        emulator = new Emulator(name, path_prefix_, this);
        emulator->restore_state(state_file_);
    } catch (const InvalidEmulatorConfig&) {
        if (LogFile::vx_log)
            LogFile::vx_log->info("Invalid emulator config for " + name);
        emulator = new InvalidEmulator(name, this);
    }
    // Also set for an InvalidEmulator, so a broken configuration is tried once; any other
    // exception leaves the slot unloaded.
    loaded_[current_index_] = true;
    emulators_[current_index_].reset(emulator);
}

}  // namespace Marvane
