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

// Turns a plan of runs into text that another tool executes: a list of shell commands, one job per
// line, or a bash job-array script. With one run per task a command names the run's directory and
// experiment for --one; with more, it passes run numbers to --range, counted from 1 in plan order.
// The paths inside are absolute, so a job does not depend on the directory it starts in. The two
// writers do not check for control characters themselves, so CheckScriptText must have passed the
// program path, output directory and experiment name first.
constexpr std::size_t kSlurmDefaultArrayLimit = 1001;  // Slurm's MaxArraySize unless configured

// Inside single quotes the shell treats only the quote itself as special, so each one closes the
// word, adds an escaped quote and opens it again: it's becomes 'it'\''s'. Empty text gives '',
// which still counts as an argument.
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

// The backslash test comes before the loop, because the loop adds backslashes of its own: a"b%c
// becomes a\"b%%c.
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
  // With 10 runs in tasks of 4, job 3 gets runs 9 to min(12, 10) = 10. The job must lie within 1
  // to TasksOf, or the first run would exceed the last.
  return {(job - 1) * perTask + 1, std::min(job * perTask, runs)};
}

std::size_t TasksOf(std::size_t runs, std::size_t perTask) {
  // Division rounded up: 10 runs by 4 give 13 / 4 = 3 tasks. perTask must be at least 1.
  return (runs + perTask - 1) / perTask;
}

}  // namespace

void EmitParallel(const Plan& plan, const fs::path& out, const std::string& program, int jobs, int perTask,
                  util::Console& console) {
  fs::path abs = fs::absolute(out);
  const std::size_t n = plan.runs.size(), k = static_cast<std::size_t>(perTask);
  std::string jobsText;
  if (k == 1) {
    for (const Run& r : plan.runs) jobsText += OneCommand(program, abs / r.name, plan.experimentName) + "\n";
  } else {
    for (std::size_t job = 1; job <= TasksOf(n, k); ++job) {
      auto [first, last] = RangeOfTask(job, k, n);
      jobsText += ShellWord(program) + " batch --range " + ShellWord(abs.string()) + " " +
                  std::to_string(first) + " " + std::to_string(last) + "\n";
    }
  }
  WriteWhole(out / kParallelJobs, jobsText);
  console.line(
      " Prepared " + std::to_string(n) + " runs in " + out.string() +
      (k == 1 ? std::string()
              : ", " + std::to_string(TasksOf(n, k)) + " jobs of up to " + std::to_string(k) + " runs") +
      ". Run them with GNU parallel, then collect:");
  // The job log together with --resume lets the same command be given again after a stop: GNU
  // parallel skips the jobs already logged.
  console.line("   parallel --joblog " + ShellWord((abs / kParallelLog).string()) + " --resume -j " +
               std::to_string(jobs) + " < " + ShellWord((abs / kParallelJobs).string()));
  console.line("   paddy batch --collect " + ShellWord(out.string()));
}

void EmitSlurm(const Plan& plan, const fs::path& out, const std::string& program, int jobs, int perTask,
               util::Console& console) {
  fs::path abs = fs::absolute(out);
  const std::size_t n = plan.runs.size(), k = static_cast<std::size_t>(perTask), tasks = TasksOf(n, k);
  // Quoted before the log directory is made, so a path that is refused leaves nothing behind here.
  const std::string logs = SbatchQuoted("output directory", (abs / kSlurmLogs).string());
  // Slurm does not create the directory of an --output path, so it has to exist before submission.
  // One left by an earlier preparation is accepted if it is a real directory.
  if (::mkdir((abs / kSlurmLogs).c_str(), 0777) != 0 &&
      !(errno == EEXIST && IsRealDirectory(abs / kSlurmLogs)))
    throw BatchError((abs / kSlurmLogs).string() + ": cannot be made (" + std::strerror(errno) + ")");
  std::string s = "#!/bin/bash\n";
  s += (k == 1 ? std::string("# One array task per run")
               : "# One array task per " + std::to_string(k) + " runs") +
       " of the batch in " + abs.string() + "; at most " + std::to_string(jobs) + " at a time.\n";
  s += "# Submit with sbatch, then: paddy batch --collect " + ShellWord(abs.string()) + "\n";
  s += "#SBATCH --job-name=paddy-batch\n";
  // For 25 tasks, 4 at a time, this reads 1-25%4. Tasks count from 1, as in RangeOfTask.
  s += "#SBATCH --array=1-" + std::to_string(tasks) + "%" + std::to_string(jobs) + "\n";
  s += "#SBATCH --ntasks=1\n#SBATCH --cpus-per-task=1\n";
  // The % of %a stays single so that Slurm puts the task number there, while those in the path
  // were doubled.
  s += "#SBATCH --output=\"" + logs + "/task-%a.log\"\n";
  if (k == 1) {
    s += "runs=(\n";
    for (const Run& r : plan.runs) s += "  " + ShellWord(r.name) + "\n";
    s += ")\n";
  }
  // The task number becomes an array index or a number to reckon with,
  // which bash would evaluate.
  s += "case \"${SLURM_ARRAY_TASK_ID:-}\" in\n";
  s += "  '' | *[!0-9]*) echo \"SLURM_ARRAY_TASK_ID is not an array task number\" >&2; exit 2 ;;\n";
  s += "esac\n";
  if (k == 1) {
    // Bash arrays start at 0, so task 1 takes the first name.
    s += "name=\"${runs[SLURM_ARRAY_TASK_ID-1]}\"\n";
    // The quoted directory and "$name" join into one shell word. With exec the program replaces
    // the shell, so its exit status becomes the task's.
    s += "exec " + ShellWord(program) + " batch --one " + ShellWord(abs.string()) + "/\"$name\" " +
         ShellWord(plan.experimentName) + "\n";
  } else {
    // In base 10 whatever zeros lead it; a number past the runs is refused
    // by --range.
    s += "task=$((10#$SLURM_ARRAY_TASK_ID))\n";
    // The arithmetic of RangeOfTask again, done in bash: for 10 runs by 4, task 3 gives first 9
    // and last 12, which the next line cuts to 10.
    s += "first=$(( (task - 1) * " + std::to_string(k) + " + 1 ))\n";
    s += "last=$(( task * " + std::to_string(k) + " ))\n";
    s += "if [ \"$last\" -gt " + std::to_string(n) + " ]; then last=" + std::to_string(n) + "; fi\n";
    s += "exec " + ShellWord(program) + " batch --range " + ShellWord(abs.string()) +
         " \"$first\" \"$last\"\n";
  }
  WriteWhole(out / kSlurmScript, s);
  std::error_code ec;
  // A failure here is ignored, since sbatch reads the script and needs no execute permission.
  fs::permissions(out / kSlurmScript, fs::perms::owner_exec | fs::perms::group_exec, fs::perm_options::add,
                  ec);
  console.line(" Prepared " + std::to_string(n) + " runs in " + out.string() +
               (k == 1
                    ? std::string()
                    : ", " + std::to_string(tasks) + " array tasks of up to " + std::to_string(k) + " runs") +
               ". Submit the job array, then collect when it has ended:");
  console.line("   sbatch " + ShellWord((abs / kSlurmScript).string()));
  // The highest task number must stay below the limit, so 1000 tasks fit and 1001 do not. For 2500
  // runs, fits is (2500 + 999) / 1000 = 3, which makes 834 tasks.
  if (tasks >= kSlurmDefaultArrayLimit) {
    // The fewest runs a task that keep the array within the limit.
    const std::size_t fits = (n + kSlurmDefaultArrayLimit - 2) / (kSlurmDefaultArrayLimit - 1);
    console.line(" Note: Slurm refuses arrays of " + std::to_string(kSlurmDefaultArrayLimit) +
                 " tasks or more unless its MaxArraySize is raised; --per-task " + std::to_string(fits) +
                 " makes " + std::to_string(TasksOf(n, fits)) + " tasks of up to " + std::to_string(fits) +
                 " runs.");
  }
  console.line("   paddy batch --collect " + ShellWord(out.string()));
}

}  // namespace paddy::run::batch
