# The material libraries an OBJ file names ("mtllib"): each material's
# diffuse colour (Kd), opacity (d, or Tr as its complement) and diffuse
# texture (map_Kd, with its -s scale), as the host would hold them.
#
# A model comes from a stranger, and a texture it names goes into the
# model the front end stores (its content travels along in Base64): so only
# files inside the model's own folder are taken, regular image files (JPEG
# or PNG) reached without leaving that folder; anything else is named in a
# message and left out.
module VorluxExample
  ObjMaterial = Struct.new(:name, :colour, :opacity, :texture, :scale, :library, :line)

  class MtlReader
    IMAGE_TYPES = %w[.jpg .jpeg .png].freeze
    MAX_BYTES = 64 << 20
    # map_Kd options and how many values each takes at most.
    MAP_OPTIONS = { '-s' => 3, '-o' => 3, '-t' => 3, '-mm' => 2, '-bm' => 1, '-boost' => 1, '-texres' => 1,
                    '-clamp' => 1, '-blendu' => 1, '-blendv' => 1, '-cc' => 1, '-imfchan' => 1, '-type' => 1 }.freeze

    attr_reader :materials, :problems

    # obj_path: the model file; libraries: [[name, line], ...] as the OBJ
    # names them.
    def initialize(obj_path, libraries)
      @obj_path = obj_path
      @folder = real(File.dirname(obj_path))
      @materials = {}
      @problems = []
      libraries.each { |name, line| read_library(name, line) }
    end

    private

    def real(path)
      File.realpath(path)
    rescue SystemCallError
      nil
    end

    # The file a model names, relative to `base`, if it lies inside the
    # model's folder and is a regular file; else nil with a problem noted.
    def inside_file(name, base, what, where)
      relative = name.tr('\\', '/')
      path = real(File.expand_path(relative, base))
      unless path && File.file?(path)
        @problems << "#{where}: #{what} #{name.inspect}: no such file beside the model; left out"
        return nil
      end
      unless @folder && path.start_with?(@folder + '/')
        @problems << "#{where}: #{what} #{name.inspect} lies outside the model's folder; left out " \
                     '(a model takes files only from its own folder)'
        return nil
      end
      path
    end

    def read_library(name, line)
      where = "#{@obj_path}:#{line}"
      path = inside_file(name, File.dirname(@obj_path), 'material library', where)
      return unless path
      if File.size(path) > MAX_BYTES
        @problems << "#{where}: material library #{name.inspect} is larger than #{MAX_BYTES >> 20} MB; left out"
        return
      end
      current = nil
      File.binread(path).split(/\r\n|\r|\n/).each_with_index do |text, i|
        fields = text.strip.split(/\s+/)
        next if fields.empty? || fields[0].start_with?('#')
        here = "#{path}:#{i + 1}"
        case fields[0]
        when 'newmtl'
          label = text.strip[6..-1].strip
          current = ObjMaterial.new(label, [0.8, 0.8, 0.8], 1.0, nil, [1.0, 1.0], path, i + 1)
          @materials[label] = current
        when 'Kd' then current.colour = colour(fields, here) if current
        when 'd' then current.opacity = unit(fields[1], current.opacity) if current
        when 'Tr' then current.opacity = 1.0 - unit(fields[1], 1.0 - current.opacity) if current
        when 'map_Kd' then texture(current, text.strip[6..-1].strip, File.dirname(path), here) if current
        end
      end
    end

    def unit(text, fallback)
      value = text.to_s =~ /\A[+-]?(?:\d+\.?\d*|\.\d+)(?:[eE][+-]?\d+)?/ ? text.to_f : nil
      value && value.finite? ? [[value, 0.0].max, 1.0].min : fallback
    end

    def colour(fields, here)
      values = fields[1, 3].map { |f| unit(f, nil) }
      if values.size == 1 && values[0]
        values *= 3
      elsif values.size != 3 || values.any?(&:nil?)
        @problems << "#{here}: Kd #{fields[1..-1].join(' ')} is not a colour of three numbers from 0 to 1; kept grey"
        return [0.8, 0.8, 0.8]
      end
      values
    end

    def texture(material, spec, base, here)
      words = spec.split(' ')
      while (count = MAP_OPTIONS[words.first])
        option = words.shift
        values = []
        values << words.shift while values.size < count && words.size > 1 && words.first =~ /\A[-+]?[\d.]/
        values << words.shift if values.empty? && words.size > 1 # on/off and the like
        if option == '-s'
          scale = values.first(2).map(&:to_f)
          material.scale = scale.size == 2 && scale.all? { |s| s.finite? && s > 0 } ? scale : [1.0, 1.0]
        end
      end
      name = words.join(' ')
      return if name.empty?
      unless IMAGE_TYPES.include?(File.extname(name).downcase)
        @problems << "#{here}: map_Kd #{name.inspect} is not a JPEG or PNG image; the colour is used instead"
        return
      end
      path = inside_file(name, base, 'texture', here)
      material.texture = path if path
    end
  end
end
