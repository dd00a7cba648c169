// Writing the job file and the job-array script.
#include "app/batch_emit.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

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

}  // namespace

void EmitParallel(const Plan& plan, const fs::path& out, const std::string& program, int jobs,
                  util::Console& console) {
  fs::path abs = fs::absolute(out);
  std::string jobsText;
  for (const Run& r : plan.runs) jobsText += OneCommand(program, abs / r.name, plan.experimentName) + "\n";
  WriteWhole(out / kParallelJobs, jobsText);
  console.line(" Prepared " + std::to_string(plan.runs.size()) + " runs in " + out.string() +
               ". Run them with GNU parallel, then collect:");
  console.line("   parallel --joblog " + ShellWord((abs / kParallelLog).string()) + " --resume -j " +
               std::to_string(jobs) + " < " + ShellWord((abs / kParallelJobs).string()));
  console.line("   paddy batch --collect " + ShellWord(out.string()));
}

void EmitSlurm(const Plan& plan, const fs::path& out, const std::string& program, int jobs,
               util::Console& console) {
  fs::path abs = fs::absolute(out);
  const std::string logs = SbatchQuoted("output directory", (abs / kSlurmLogs).string());
  if (::mkdir((abs / kSlurmLogs).c_str(), 0777) != 0 &&
      !(errno == EEXIST && IsRealDirectory(abs / kSlurmLogs)))
    throw BatchError((abs / kSlurmLogs).string() + ": cannot be made (" + std::strerror(errno) + ")");
  std::string s = "#!/bin/bash\n";
  s += "# One array task per run of the batch in " + abs.string() + "; at most " + std::to_string(jobs) +
       " at a time.\n";
  s += "# Submit with sbatch, then: paddy batch --collect " + ShellWord(abs.string()) + "\n";
  s += "#SBATCH --job-name=paddy-batch\n";
  s += "#SBATCH --array=1-" + std::to_string(plan.runs.size()) + "%" + std::to_string(jobs) + "\n";
  s += "#SBATCH --ntasks=1\n#SBATCH --cpus-per-task=1\n";
  s += "#SBATCH --output=\"" + logs + "/task-%a.log\"\n";
  s += "runs=(\n";
  for (const Run& r : plan.runs) s += "  " + ShellWord(r.name) + "\n";
  s += ")\n";
  // The task number becomes an array index, which bash would evaluate.
  s += "case \"${SLURM_ARRAY_TASK_ID:-}\" in\n";
  s += "  '' | *[!0-9]*) echo \"SLURM_ARRAY_TASK_ID is not an array task number\" >&2; exit 2 ;;\n";
  s += "esac\n";
  s += "name=\"${runs[SLURM_ARRAY_TASK_ID-1]}\"\n";
  s += "exec " + ShellWord(program) + " batch --one " + ShellWord(abs.string()) + "/\"$name\" " +
       ShellWord(plan.experimentName) + "\n";
  WriteWhole(out / kSlurmScript, s);
  std::error_code ec;
  fs::permissions(out / kSlurmScript, fs::perms::owner_exec | fs::perms::group_exec, fs::perm_options::add,
                  ec);
  console.line(" Prepared " + std::to_string(plan.runs.size()) + " runs in " + out.string() +
               ". Submit the job array, then collect when it has ended:");
  console.line("   sbatch " + ShellWord((abs / kSlurmScript).string()));
  if (plan.runs.size() >= kSlurmDefaultArrayLimit)
    console.line(" Note: Slurm refuses arrays of " + std::to_string(kSlurmDefaultArrayLimit) +
                 " tasks or more unless its MaxArraySize is raised.");
  console.line("   paddy batch --collect " + ShellWord(out.string()));
}

}  // namespace paddy::run::batch
