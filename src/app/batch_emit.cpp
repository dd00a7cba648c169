// Writing the job file and the job-array script.
#include "app/batch_emit.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "app/batch.h"
#include "app/batch_plan.h"

namespace paddy::run::batch {

constexpr std::size_t kSlurmDefaultArrayLimit = 1001;  // Slurm's MaxArraySize unless configured

std::string ShellWord(std::string_view s) {
  std::string q = "'";
  for (char c : s) {
    if (c == '\'')
      q += "'\\''";
    else
      q += c;
  }
  return q + "'";
}

void CheckScriptText(const std::string& what, std::string_view text) {
  if (std::any_of(text.begin(), text.end(), IsControl))
    throw BatchError("the " + what + " \"" + Visible(text) +
                     "\" holds a control character, which a job file cannot hold; give one without");
}

std::string SbatchQuoted(const std::string& what, std::string_view s) {
  if (s.find('\\') != std::string_view::npos)
    throw BatchError("the " + what + " \"" + std::string(s) +
                     "\" holds a backslash, which a Slurm output path cannot hold; give one without");
  std::string q;
  for (char c : s) {
    if (c == '"') q += '\\';
    if (c == '%') q += '%';
    q += c;
  }
  return q;
}

namespace {

std::string OneCommand(const std::string& program, const fs::path& dir, const std::string& experiment) {
  return ShellWord(program) + " batch --one " + ShellWord(dir.string()) + " " + ShellWord(experiment);
}

// The runs of a job or an array task of up to `perTask` runs: the first and
// the last (from 1) of job `job` (from 1).
std::pair<std::size_t, std::size_t> RangeOfTask(std::size_t job, std::size_t perTask, std::size_t runs) {
  return {(job - 1) * perTask + 1, std::min(job * perTask, runs)};
}

std::size_t TasksOf(std::size_t runs, std::size_t perTask) {
  return (runs + perTask - 1) / perTask;
}

}  // namespace

JobFile::JobFile(const Plan& plan, const fs::path& out, std::string emit, std::string program, int jobs,
                 int perTask)
    : plan_(plan),
      out_(out),
      abs_(fs::absolute(out)),
      emit_(std::move(emit)),
      program_(std::move(program)),
      jobs_(jobs),
      perTask_(static_cast<std::size_t>(perTask)),
      tasks_(TasksOf(plan.runCount, perTask_)),
      file_((out / (emit_ == "slurm" ? kSlurmScript : kParallelJobs)).string()) {
  const std::size_t n = plan.runCount, k = perTask_;
  if (emit_ == "parallel") {
    for (std::size_t job = 1; k > 1 && job <= tasks_; ++job) {
      auto [first, last] = RangeOfTask(job, k, n);
      file_.append(ShellWord(program_) + " batch --range " + ShellWord(abs_.string()) + " " +
                   std::to_string(first) + " " + std::to_string(last) + "\n");
    }
    return;
  }
  const std::string logs = SbatchQuoted("output directory", (abs_ / kSlurmLogs).string());
  std::string s = "#!/bin/bash\n";
  s += (k == 1 ? std::string("# One array task per run")
               : "# One array task per " + std::to_string(k) + " runs") +
       " of the batch in " + abs_.string() + "; at most " + std::to_string(jobs_) + " at a time.\n";
  s += "# Submit with sbatch, then: paddy batch --collect " + ShellWord(abs_.string()) + "\n";
  s += "#SBATCH --job-name=paddy-batch\n";
  s += "#SBATCH --array=1-" + std::to_string(tasks_) + "%" + std::to_string(jobs_) + "\n";
  s += "#SBATCH --ntasks=1\n#SBATCH --cpus-per-task=1\n";
  s += "#SBATCH --output=\"" + logs + "/task-%a.log\"\n";
  if (k == 1) s += "runs=(\n";
  file_.append(s);
}

void JobFile::add(const Run& r) {
  if (perTask_ != 1) return;
  if (emit_ == "parallel")
    file_.append(OneCommand(program_, abs_ / r.name, plan_.experimentName) + "\n");
  else
    file_.append("  " + ShellWord(r.name) + "\n");
}

void JobFile::finish(util::Console& console) {
  const std::size_t n = plan_.runCount, k = perTask_;
  const fs::path path = out_ / (emit_ == "slurm" ? kSlurmScript : kParallelJobs);
  if (emit_ == "parallel") {
    if (int e = file_.commit())
      throw BatchError(path.string() + ": cannot be written (" + std::strerror(e) + ")");
    console.line(" Prepared " + std::to_string(n) + " runs in " + out_.string() +
                 (k == 1 ? std::string()
                         : ", " + std::to_string(tasks_) + " jobs of up to " + std::to_string(k) + " runs") +
                 ". Run them with GNU parallel, then collect:");
    console.line("   parallel --joblog " + ShellWord((abs_ / kParallelLog).string()) + " --resume -j " +
                 std::to_string(jobs_) + " < " + ShellWord((abs_ / kParallelJobs).string()));
    console.line("   paddy batch --collect " + ShellWord(out_.string()));
    return;
  }
  if (::mkdir((abs_ / kSlurmLogs).c_str(), 0777) != 0 &&
      !(errno == EEXIST && IsRealDirectory(abs_ / kSlurmLogs)))
    throw BatchError((abs_ / kSlurmLogs).string() + ": cannot be made (" + std::strerror(errno) + ")");
  std::string s;
  if (k == 1) s += ")\n";
  // The task number becomes an array index or a number to reckon with,
  // which bash would evaluate.
  s += "case \"${SLURM_ARRAY_TASK_ID:-}\" in\n";
  s += "  '' | *[!0-9]*) echo \"SLURM_ARRAY_TASK_ID is not an array task number\" >&2; exit 2 ;;\n";
  s += "esac\n";
  if (k == 1) {
    s += "name=\"${runs[SLURM_ARRAY_TASK_ID-1]}\"\n";
    s += "exec " + ShellWord(program_) + " batch --one " + ShellWord(abs_.string()) + "/\"$name\" " +
         ShellWord(plan_.experimentName) + "\n";
  } else {
    // In base 10 whatever zeros lead it; a number past the runs is refused
    // by --range.
    s += "task=$((10#$SLURM_ARRAY_TASK_ID))\n";
    s += "first=$(( (task - 1) * " + std::to_string(k) + " + 1 ))\n";
    s += "last=$(( task * " + std::to_string(k) + " ))\n";
    s += "if [ \"$last\" -gt " + std::to_string(n) + " ]; then last=" + std::to_string(n) + "; fi\n";
    s += "exec " + ShellWord(program_) + " batch --range " + ShellWord(abs_.string()) +
         " \"$first\" \"$last\"\n";
  }
  file_.append(s);
  if (int e = file_.commit())
    throw BatchError(path.string() + ": cannot be written (" + std::strerror(e) + ")");
  std::error_code ec;
  fs::permissions(path, fs::perms::owner_exec | fs::perms::group_exec, fs::perm_options::add, ec);
  console.line(
      " Prepared " + std::to_string(n) + " runs in " + out_.string() +
      (k == 1 ? std::string()
              : ", " + std::to_string(tasks_) + " array tasks of up to " + std::to_string(k) + " runs") +
      ". Submit the job array, then collect when it has ended:");
  console.line("   sbatch " + ShellWord((abs_ / kSlurmScript).string()));
  if (tasks_ >= kSlurmDefaultArrayLimit) {
    // The fewest runs a task that keep the array within the limit.
    const std::size_t fits = (n + kSlurmDefaultArrayLimit - 2) / (kSlurmDefaultArrayLimit - 1);
    console.line(" Note: Slurm refuses arrays of " + std::to_string(kSlurmDefaultArrayLimit) +
                 " tasks or more unless its MaxArraySize is raised; --per-task " + std::to_string(fits) +
                 " makes " + std::to_string(TasksOf(n, fits)) + " tasks of up to " + std::to_string(fits) +
                 " runs.");
  }
  console.line("   paddy batch --collect " + ShellWord(out_.string()));
}

}  // namespace paddy::run::batch
