# Files that block or never end, for tests that the plug-in and the engine
# treat them like missing files: a named pipe (an ordinary open waits for a
# writer for ever) and a link to /dev/zero (a read never ends).
#
# A watchdog process waits a generous while and then opens the pipe for
# writing, which releases a reader stuck on it (the stuck reader holds the
# interpreter, so the watchdog must be a process of its own): a faulty
# reader fails its test (released? is true) instead of hanging the suite.
require 'fileutils'

class BlockingFiles
  attr_reader :pipe, :zero

  # Makes `folder`/pipe`ext` and `folder`/zero`ext`.
  def initialize(folder, ext)
    @pipe = File.join(folder, "pipe#{ext}")
    @zero = File.join(folder, "zero#{ext}")
    @marker = File.join(folder, "released#{ext}")
    # coreutils' mkfifo: File.mkfifo is newer than the host's interpreter.
    system('mkfifo', '--', @pipe) || raise("mkfifo #{@pipe} failed")
    File.symlink('/dev/zero', @zero)
    script = 'sleep 30; begin; File.open(ARGV[0], File::WRONLY | File::NONBLOCK).close; ' \
             'File.write(ARGV[1], "x"); rescue SystemCallError; end'
    @watchdog = Process.spawn(RbConfig.ruby, '-e', script, @pipe, @marker)
  end

  # True when the watchdog had to release a reader stuck on the pipe.
  def released?
    File.exist?(@marker)
  end

  def close
    Process.kill('KILL', @watchdog)
    Process.wait(@watchdog)
    FileUtils.rm_f([@pipe, @zero, @marker])
  rescue Errno::ESRCH, Errno::ECHILD
    nil
  end
end
