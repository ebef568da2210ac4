# The driver's last step: the scene the engine holds, exported as one
# package (pictures/<model>.vxpk beside the pictures) that carries every
# file it names, and the command that renders it on any machine, whole or
# in tiles (see "Rendering on many machines" in the README).
require 'shellwords'

module VorluxExample
  module ScenePackage
    module_function

    # Exports the scene and prints where it went and how to render it; the
    # package's path, or nil when the export failed (the plug-in's log says
    # why). `phase` times the export as the driver's other phases; `name`
    # is the package's (the stem of this run's pictures).
    def export(obj_path, phase, name = File.basename(obj_path, '.*'))
      path = File.join(Picture.folder, "#{name}.vxpk")
      written = phase.call('export_scene (package)') { VorluxExt.export_scene(path, nil) }
      puts
      unless written
        puts "Scene package: not written (see the plug-in's log under ~/Documents/Vorlux/SketchUp/logs)"
        return nil
      end
      render = File.join(bundle_folder, 'vorlux-render')
      picture = "#{name}.png"
      puts "Scene package: #{path} (#{File.size(path)} bytes)"
      puts 'Render it on any machine with the engine (the package carries every file it names):'
      puts "  #{[render, path, '-o', picture].shelljoin}"
      tiles = (1..4).map { |i| "#{name}-#{i}.png" }
      puts 'or in tiles, each on any machine (2/4, 3/4 and 4/4 alike), then put together:'
      puts "  #{[render, path, '-o', tiles[0], '--tile', '1/4'].shelljoin}"
      puts "  #{([render, '--assemble', '-o', picture] + tiles).shelljoin}"
      path
    end

    # The folder the plug-in was loaded from, where the engine's command is.
    def bundle_folder
      bundle = $LOADED_FEATURES.find { |f| File.basename(f).start_with?('vorluxsu1') }
      File.dirname(bundle || File.join(Dir.pwd, 'bundle', 'x'))
    end
  end
end
