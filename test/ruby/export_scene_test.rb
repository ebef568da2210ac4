# VorluxExt.export_scene writes the scene the engine holds: scene text for
# a .vxs name, a package carrying the files the scene names for a .vxpk
# name. When it cannot, it answers false with an ERROR line naming the path
# and the reason, and leaves neither a partial file nor a changed one.
require_relative 'support/render_scene_helpers'
require 'model_helpers'
require 'tmpdir'

class ExportSceneTest < Minitest::Test
  include RenderScene
  include ModelHelpers

  TEXTURE = '/usr/share/assimp/models/OBJ/drkwood2.jpg'
  CUBE = 501
  INSTANCE = 502
  WOOD = 20_501
  OLD = "an older file\n"

  def setup
    @dir = Dir.mktmpdir('export')
    # An image named as what it is: a package carries only such files.
    @texture = File.join(@dir, File.file?(TEXTURE) ? 'wood.jpg' : 'wood.png')
    File.binwrite(@texture, File.file?(TEXTURE) ? File.binread(TEXTURE) : "\x89PNG\r\n\x1a\n" + 'x' * 64)
    ExtMaterial.update([WOOD, 'Wood', [255, 255, 255], @texture, 1, 1, 1.0, 1, -1, '', [], []])
    ExtDefinition.add(CUBE, [], [])
    stream_mesh(CUBE, triangles(2))
    ExtInstance.add(INSTANCE, CUBE, WOOD, identity, nil, false)
    top_level(INSTANCE)
    VorluxExt.apply_geometry
  end

  def teardown
    @mounts.to_a.each { |m| system('umount', m, err: File::NULL) }
    FileUtils.rm_rf(@dir)
  end

  # Files the engine's image nodes name.
  def texture_files
    VorluxProbe.nodes(34).map { |n| VorluxProbe.attribute(n, 34) }.compact.reject(&:empty?).uniq
  end

  def entries(folder)
    Dir.entries(folder) - %w[. ..]
  end

  # Calls export_scene(path) where `path` already holds OLD; the answer, the
  # ERROR lines, and that the folder holds nothing new and the old file as
  # it was.
  def assert_refused(path, reason)
    folder = File.dirname(path)
    File.write(path, OLD) if File.directory?(folder) && File.writable?(folder)
    before = File.directory?(folder) ? entries(folder).sort : []
    result = nil
    errors = errors_during { result = VorluxExt.export_scene(path, nil) }
    assert_equal false, result, path
    assert errors.any? { |e| e.include?(path) && e =~ reason }, "#{path}: #{errors.inspect}"
    next_entries = File.directory?(folder) ? entries(folder).sort : []
    assert_equal before, next_entries, "#{path}: no partial file"
    assert_equal OLD, File.read(path), "#{path}: the older file is untouched" if before.include?(File.basename(path))
  end

  def test_each_kind_is_written_and_replaces_an_older_file
    %w[scene.vxs scene.VXPK].each do |name|
      path = File.join(@dir, name)
      File.write(path, OLD)
      errors = errors_during { assert_equal true, VorluxExt.export_scene(path, '{}'), name }
      assert_equal [], errors
      assert_equal [name, File.basename(@texture)].sort, entries(@dir).sort, "#{name}: no file but the target"
      head = File.binread(path, 4)
      assert_equal(name.end_with?('vxs') ? '<?xm' : "PK\x03\x04".b, head, name)
      File.delete(path)
    end
  end

  def test_other_values_write_nothing_and_answer_true
    [nil, 12, :x, Object.new, ''].each do |value|
      errors = errors_during { assert_equal true, VorluxExt.export_scene(value, nil), value.inspect }
      assert_equal [], errors, value.inspect
    end
    # A name of no known kind writes nothing either, as ever, but says why.
    path = File.join(@dir, 'scene.obj')
    errors = errors_during { assert_equal true, VorluxExt.export_scene(path, nil) }
    assert errors.any? { |e| e.include?(path) && e.include?('.vxs') }, errors.inspect
    assert_equal [File.basename(@texture)], entries(@dir)
  end

  def test_a_folder_that_does_not_take_the_file
    assert_refused(File.join(@dir, 'missing', 'scene.vxs'), /No such file or directory/)
    File.write(File.join(@dir, 'plain'), '')
    assert_refused(File.join(@dir, 'plain', 'scene.vxpk'), /Not a directory/)
    readonly = File.join(@dir, 'readonly')
    FileUtils.mkdir_p(readonly)
    File.write(File.join(readonly, 'scene.vxs'), OLD)
    if Process.uid.zero?
      # Permissions do not stop root: a read-only file system does.
      skip 'cannot mount a read-only tmpfs here' unless mount(readonly, 'ro,size=1m')
    else
      FileUtils.chmod(0o555, readonly)
    end
    %w[scene.vxs scene.vxpk].each { |name| assert_refused(File.join(readonly, name), /Read-only|Permission denied/) }
  end

  def test_a_texture_deleted_before_a_package_is_named
    files = texture_files
    refute_empty files, 'the material shows its texture'
    files.each { |f| File.delete(f) }
    assert_refused(File.join(@dir, 'scene.vxpk'), /#{Regexp.escape(files.first)}.*cannot be read/)
  end

  def test_a_full_disk
    skip 'needs root to mount a small tmpfs' unless Process.uid.zero?
    small = File.join(@dir, 'small')
    FileUtils.mkdir_p(small)
    skip 'cannot mount a tmpfs here' unless mount(small, 'size=64k')
    names = %w[scene.vxs scene.vxpk]
    names.each { |name| File.write(File.join(small, name), OLD) }
    # Then full: the scene text of even this small model does not fit.
    begin
      File.open(File.join(small, 'filler'), 'wb') { |f| loop { f.write('x' * 4096) } }
    rescue Errno::ENOSPC
      nil
    end
    names.each do |name|
      path = File.join(small, name)
      before = entries(small).sort
      result = nil
      errors = errors_during { result = VorluxExt.export_scene(path, nil) }
      assert_equal false, result, name
      assert errors.any? { |e| e.include?(path) && e =~ /No space left on device/ }, "#{name}: #{errors.inspect}"
      assert_equal before, entries(small).sort, "#{name}: no partial file"
      assert_equal OLD, File.read(path), "#{name}: the older file is untouched"
    end
  end

  def mount(folder, options)
    return false unless system('mount', '-t', 'tmpfs', '-o', options, 'tmpfs', folder, err: File::NULL)
    (@mounts ||= []) << folder
    true
  end
end
