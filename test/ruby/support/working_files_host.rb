# Another SketchUp of the same user: run as its own process with the HOME
# (and TMPDIR) it is given, it loads the plug-in, makes the materials of the
# plan in the JSON file ARGV[0] (see WorkingFiles.make), writes what it made
# as JSON to ARGV[1], and exits as the host does. "view_extents" in the plan
# are sent last (0 x 0 is refused with an ERROR).
#
# With "full_disk" in the plan, the working textures folder is a small
# tmpfs (the caller runs this under `unshare -m`): the textures are written,
# the disk is filled, the textures change, then the disk is freed and other
# materials name them; each step's copies and contents are reported.
#
# With "hold", it waits before it exits; see below.
require 'digest'
require 'json'
require 'fileutils'
require 'vorluxsu16'
require 'working_files'

plan = JSON.parse(File.read(ARGV[0]))
report = {}
if plan['full_disk']
  textures = File.join(WorkingFiles.working_folder, 'textures')
  filler = File.join(textures, 'filler')
  # Each copy's path and the SHA-256 of what it holds (nil when missing).
  snapshot = lambda do |made|
    made.values.map { |path| [path, File.exist?(path) ? Digest::SHA256.file(path).hexdigest : nil] }
  end
  first = WorkingFiles.make('textures' => plan['textures'])
  report['first'] = snapshot.call(first)
  # Whatever room is left, taken.
  File.open(filler, 'wb') do |f|
    begin
      loop { f.write("\0" * 65_536) }
    rescue Errno::ENOSPC
      nil
    end
  end
  changed = plan['textures'].map { |id, name, content| [id, name, content.reverse] }
  report['full'] = snapshot.call(WorkingFiles.make('textures' => changed))
  File.delete(filler)
  # Materials that name the textures without contents: they get whatever
  # copy the plug-in holds for them, written now if it was not before.
  again = plan['textures'].map { |id, name, _| [id + 50, name, nil] }
  report['freed'] = snapshot.call(WorkingFiles.make('textures' => again))
else
  report = WorkingFiles.make(plan)
end
VorluxExt.set_view_extents(*plan['view_extents']) if plan['view_extents']
File.write(ARGV[1], JSON.generate(report))
# With "hold" in the plan, this SketchUp stays open until the file it names
# exists (another SketchUp may exit meanwhile), then writes to "after", per
# host id, the path its material names now and the SHA-256 of what is
# there (nil when missing).
if plan['hold']
  deadline = Time.now + 120
  sleep 0.05 until File.exist?(plan['hold']) || Time.now > deadline
  after = {}
  ((plan['textures_at'] || []) + (plan['textures'] || [])).each do |id, _|
    node = WorkingFiles.material_node("textured #{id}")
    after[id.to_s] = node && VorluxProbe.attribute(VorluxProbe.input(node, 30), 34)
  end
  (plan['previews'] || []).each { |id, _, _| after[id.to_s] = ExtMaterials.get_material_preview(id, false) }
  after.each { |id, path| after[id] = [path, path && File.file?(path) ? Digest::SHA256.file(path).hexdigest : nil] }
  File.write(plan['after'], JSON.generate(after))
end
VorluxExt.shutdown if plan['shutdown']
