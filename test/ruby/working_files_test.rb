# The plug-in's working files (texture copies, previews) and its logs,
# against what users do every day and what a received model can do: two
# SketchUps over one HOME, links instead of the working folders or at the
# names the plug-in writes, a full disk, and an ERROR with a fresh system
# temporary folder. Other SketchUps are child processes
# (support/working_files_host.rb).
require 'digest'
require 'fileutils'
require 'json'
require 'open3'
require 'rbconfig'
require 'tmpdir'
require 'test_helper'
require 'working_files'

VorluxTest.load_plugin
VorluxTest.load_probe

class WorkingFilesTest < Minitest::Test
  HOST = File.expand_path('support/working_files_host.rb', __dir__)

  def setup
    @dirs = []
  end

  def teardown
    @dirs.each { |dir| FileUtils.rm_rf(dir) }
  end

  def fresh(name)
    dir = Dir.mktmpdir(name)
    @dirs << dir
    dir
  end

  # Every entry below `folder`, links as links: compared before and after,
  # it shows any change to a folder of the user's.
  def snapshot(folder)
    out = {}
    Dir.glob(File.join(folder, '**', '*'), File::FNM_DOTMATCH).sort.each do |path|
      next if %w[. ..].include?(File.basename(path))
      out[path] = if File.symlink?(path) then "-> #{File.readlink(path)}"
                  elsif File.file?(path) then Digest::SHA256.file(path).hexdigest
                  else '<folder>'
                  end
    end
    out
  end

  # A folder of the user's with files named as the plug-in names its own.
  def victim_folder
    dir = fresh('victim')
    File.write(File.join(dir, 'notes.txt'), 'the user\'s notes')
    File.write(File.join(dir, 'shared.png'), 'the user\'s picture')
    FileUtils.mkdir_p(File.join(dir, 'sub'))
    File.write(File.join(dir, 'sub', 'deep.txt'), 'deep')
    dir
  end

  # Runs another SketchUp with `env` (HOME at least) and the plan; answers
  # its exit status, its report and its standard error.
  def other_host(plan, env, wrapper = [])
    dir = fresh('plan')
    input = File.join(dir, 'plan.json')
    output = File.join(dir, 'report.json')
    File.write(input, JSON.generate(plan))
    command = wrapper + [RbConfig.ruby, '-I', ENV.fetch('VORLUX_BUNDLE_DIR'), '-I', File.join(__dir__, 'support'),
                         HOST, input, output]
    _, stderr, status = Open3.capture3(env, *command)
    [status, File.exist?(output) ? JSON.parse(File.read(output)) : nil, stderr]
  end

  def logs_of(home)
    File.join(home, 'Documents', 'Vorlux', 'SketchUp', 'logs')
  end

  def log_text_of(home)
    Dir.glob(File.join(logs_of(home), '*')).sort.reject { |f| File.symlink?(f) || !File.file?(f) }
       .map { |f| File.read(f, mode: 'rb') }.join
  end

  def test_a_second_sketchup_leaves_the_first_ones_files_alone
    shared = [[601, 'shared.png', 'SHARED BYTES'], [611, 'Shared Brick', [200, 30, 30]]]
    mine = WorkingFiles.make('textures' => [shared[0], [602, 'first only.png', 'FIRST']],
                             'previews' => [shared[1], [612, 'First Brick', [30, 200, 30]]])
    mine.each { |id, path| assert path && File.file?(path), "#{id}: #{path.inspect}" }
    before = Hash[mine.values.map { |path| [path, File.binread(path)] }]

    plan = { 'textures' => [shared[0], [603, 'second only.png', 'SECOND']],
             'previews' => [shared[1], [613, 'Second Brick', [30, 30, 200]]], 'shutdown' => true }
    status, theirs, stderr = other_host(plan, 'HOME' => VorluxTest.home)
    assert status.success?, "second SketchUp: #{status.inspect}\n#{stderr}"
    %w[601 603 611 613].each { |id| refute_empty theirs[id].to_s, "second SketchUp's #{id}" }

    before.each do |path, bytes|
      assert File.file?(path), "#{path} stays"
      assert_equal bytes, File.binread(path), path
    end
    assert_equal mine['611'], ExtMaterials.get_material_preview(611, false)
    assert_equal mine['612'], ExtMaterials.get_material_preview(612, false)
    # What the second one wrote for itself went with it.
    (theirs.values_at('603', '613') - mine.values).each { |path| refute File.exist?(path), "#{path} went" }
  end

  # Two SketchUps over one HOME, both open at once with the same texture
  # bytes under the same names and previews of the same names: whichever
  # exits first, the other's materials and previews still name files that
  # are there and hold what they held.
  def test_the_first_to_exit_takes_none_of_the_others_files
    { 'the first exits first' => [0, 1], 'the second exits first' => [1, 0] }.each do |what, order|
      home = fresh('pair-home')
      # A stored material may name a working copy itself, without content:
      # the first one's copy of shared.png.
      plan = { 'textures' => [[651, 'shared.png', 'SHARED BYTES'], [652, 'shared two.png', 'ALSO SHARED']],
               'textures_at' => [[654, File.join(WorkingFiles.working_folder(home), 'textures', 'shared.png')]],
               'previews' => [[653, 'Shared Brick', [200, 30, 30]]], 'shutdown' => true }
      dir = fresh('pair')
      hosts = %w[first second].map do |name|
        host = { 'report' => File.join(dir, "#{name}.json"), 'after' => File.join(dir, "#{name}-after.json"),
                 'go' => File.join(dir, "#{name}.go"), 'log' => File.join(dir, "#{name}.log") }
        File.write(File.join(dir, "#{name}-plan.json"), JSON.generate(plan.merge('hold' => host['go'], 'after' => host['after'])))
        host['pid'] = Process.spawn({ 'HOME' => home }, RbConfig.ruby, '-I', ENV.fetch('VORLUX_BUNDLE_DIR'),
                                    '-I', File.join(__dir__, 'support'), HOST, File.join(dir, "#{name}-plan.json"),
                                    host['report'], [:out, :err] => host['log'])
        deadline = Time.now + 120
        sleep 0.05 until File.exist?(host['report']) || Time.now > deadline
        assert File.exist?(host['report']), "#{what}: #{name} SketchUp made its materials\n#{File.read(host['log'])}"
        host
      end
      made = hosts.map { |host| JSON.parse(File.read(host['report'])) }
      made.each { |files| files.each { |id, path| assert path && File.file?(path), "#{what}: #{id} #{path.inspect}" } }
      before = Hash[made.map(&:values).flatten.map { |path| [path, Digest::SHA256.file(path).hexdigest] }]

      gone, staying = order.map { |i| hosts[i] }
      FileUtils.touch(gone['go'])
      Process.wait(gone['pid'])
      assert $?.success?, "#{what}: #{File.read(gone['log'])}"
      FileUtils.touch(staying['go'])
      Process.wait(staying['pid'])
      assert $?.success?, "#{what}: #{File.read(staying['log'])}"
      expected = plan['textures'].map { |id, _, bytes| [id.to_s, Digest::SHA256.hexdigest(bytes)] }
      expected << ['654', expected[0][1]]
      after = JSON.parse(File.read(staying['after']))
      made_by_staying = made[order[1]]
      made_by_staying.each do |id, path|
        assert_equal path, after[id][0], "#{what}: #{id} names the file it named"
        assert_equal before[path], after[id][1], "#{what}: #{id}'s file #{path} stays as it was"
      end
      expected.each { |id, bytes| assert_equal bytes, after[id][1], "#{what}: #{id}" }
      # Each took its own files with it.
      made.each { |files| files.each_value { |path| refute File.exist?(path), "#{what}: #{path} went" } }
    end
  end

  # Links at the names the plug-in writes (a preview name is the material's
  # name and the second it is built in): each is replaced by the file, the
  # user's file it pointed at stays as it was.
  def test_links_at_the_names_written_are_replaced_not_followed
    victim = victim_folder
    notes = File.join(victim, 'notes.txt')
    temp = WorkingFiles.working_folder
    File.symlink(notes, File.join(temp, 'textures', 'planted.png'))
    now = Time.now.to_i
    (now - 1..now + 30).each { |t| File.symlink(notes, File.join(temp, 'previews', "Planted_Brick_#{t}.png")) }
    before = snapshot(victim)

    copy = WorkingFiles.textured(621, 'planted.png', 'FROM A MODEL')
    preview = WorkingFiles.previewed(622, 'Planted Brick', [90, 90, 90])
    assert_equal snapshot(victim), before
    assert_equal 'FROM A MODEL', File.binread(copy)
    [copy, preview].each { |path| assert File.file?(path) && !File.symlink?(path), path }
  end

  # Working folders that are links to folders of the user's: nothing is
  # written there or removed from there, and the plug-in says so.
  def test_linked_working_folders_are_left_alone
    home = fresh('linked-home')
    victim = victim_folder
    FileUtils.mkdir_p(File.join(victim, 'previews'))
    temp = WorkingFiles.working_folder(home)
    FileUtils.mkdir_p(temp)
    File.symlink(victim, File.join(temp, 'textures'))
    File.symlink(File.join(victim, 'previews'), File.join(temp, 'previews'))
    before = snapshot(victim)

    plan = { 'textures' => [[631, 'shared.png', 'FROM A MODEL'], [632, 'new.png', 'NEW']],
             'previews' => [[633, 'Linked Brick', [10, 20, 30]]], 'shutdown' => true }
    status, _, stderr = other_host(plan, 'HOME' => home)
    assert status.success?, "#{status.inspect}\n#{stderr}"
    assert_equal before, snapshot(victim)
    log = log_text_of(home)
    %w[textures previews].each do |name|
      assert_includes log, "The working folder #{File.join(temp, name)} is a symbolic link"
    end
    assert_includes log, "Cannot write the file #{File.join(temp, 'textures', 'shared.png')}"
  end

  # An ERROR (and the WARNING file that comes with it): the logging library
  # writes nothing into the system's temporary folder, every log file is
  # in the logs folder and the user's alone, and its links stay there too.
  def test_an_error_leaves_nothing_in_the_system_temporary_folder
    home = fresh('error-home')
    tmpdir = fresh('system-temp')
    status, _, stderr = other_host({ 'view_extents' => [0, 0], 'shutdown' => true }, 'HOME' => home, 'TMPDIR' => tmpdir)
    assert status.success?, "#{status.inspect}\n#{stderr}"
    assert_includes log_text_of(home), 'Ignored view extents 0 x 0'
    assert_equal [], Dir.entries(tmpdir) - %w[. ..], 'nothing in the system temporary folder'
    logs = logs_of(home)
    files = Dir.glob(File.join(logs, '*')).reject { |f| File.symlink?(f) }
    refute_empty files.grep(/VorluxPlugin\.log\.ERROR\./), 'an ERROR file in the logs folder'
    refute_empty files.grep(%r{/VorluxSketchup[^/]*\z}), 'the INFO files keep their name'
    assert_includes files, File.join(logs, 'debug-log.txt')
    files.each { |f| assert_equal 0o600, File.stat(f).mode & 0o777, f }
    Dir.glob(File.join(logs, '*')).select { |f| File.symlink?(f) }.each do |link|
      assert_equal logs, File.dirname(File.expand_path(File.readlink(link), logs)), link
    end
  end

  # A full disk, as a small tmpfs in the working textures folder of another
  # SketchUp (its own mount namespace): a changed texture cannot be copied,
  # the good copy stays whole, the failure is logged, and once there is room
  # the next material that names the texture gets it written.
  def test_a_full_disk_keeps_the_good_copy
    home = fresh('full-home')
    textures = File.join(WorkingFiles.working_folder(home), 'textures')
    FileUtils.mkdir_p(textures)
    content = (0...600_000).map { |i| (97 + i % 26).chr }.join
    mount = 'mount -t tmpfs -o size=2m tmpfs "$1" 2>/dev/null || exit 97; shift; exec "$@"'
    wrapper = ['unshare', '-m', '--propagation', 'private', 'sh', '-c', mount, 'sh', textures]
    plan = { 'full_disk' => true, 'textures' => [[641, 'big.png', content]] }
    status, report, stderr = begin
      other_host(plan, { 'HOME' => home }, wrapper)
    rescue Errno::ENOENT
      skip 'unshare is not installed: no tmpfs of our own for a full disk'
    end
    if status.exitstatus == 97 || (report.nil? && stderr.include?('unshare'))
      skip "no tmpfs can be mounted here (#{stderr.strip}): the full disk is left untested"
    end
    assert status.success?, "#{status.inspect}\n#{stderr}"
    good = Digest::SHA256.hexdigest(content)
    changed = Digest::SHA256.hexdigest(content.reverse)
    copy = report['first'][0][0]
    assert_equal [[copy, good]], report['first']
    assert_equal [[copy, good]], report['full'], 'the good copy stays whole'
    assert_equal [[copy, changed]], report['freed'], 'written once there is room'
    assert_includes log_text_of(home), "Cannot write the file #{copy}"
  end
end
