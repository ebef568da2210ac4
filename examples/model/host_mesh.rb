# One definition's faces as the front end holds them, in host space
# (inches, Z up), in flat lists so that a model of millions of faces costs
# a few numbers per corner: the model's points, normals and texture
# coordinates (shared by all its parts) and, per corner, the numbers of
# its point, texture coordinate and normal (one-based; 0: none, when the
# stream sends the face's own normal or a texture coordinate projected from
# the point). Per face: its corner count, smoothing surface and host
# material (-1: none). Face ids run from `first_face_id` up.
module VorluxExample
  class HostMesh
    attr_reader :points, :normals, :uvs, :v, :t, :n, :sizes, :surfaces, :materials, :first_face_id, :face_count

    # rubocop:disable Metrics/ParameterLists
    def initialize(points, normals, uvs, refs, sizes, surfaces, materials, first_face_id, face_count = sizes.size)
      @points = points
      @normals = normals
      @uvs = uvs
      @v, @t, @n = refs
      @sizes = sizes
      @surfaces = surfaces
      @materials = materials
      @first_face_id = first_face_id
      @face_count = face_count
    end
    # rubocop:enable Metrics/ParameterLists

    # A plate of one quad: corners [[x, y, z], ...] facing up, painted
    # with `material`.
    def self.plate(corners, face_id, material = -1)
      points = corners.flatten.map(&:to_f)
      uvs = corners.flat_map { |(x, y, _)| [x / 100.0, y / 100.0] }
      new(points, [0.0, 0.0, 1.0], uvs, [[1, 2, 3, 4], [1, 2, 3, 4], [1, 1, 1, 1]], [4], [1], [material], face_id)
    end

    # The same mesh with only its first `count` faces.
    def first(count)
      HostMesh.new(@points, @normals, @uvs, [@v, @t, @n], @sizes, @surfaces, @materials, @first_face_id,
                   [count, @face_count].min)
    end

    def corner_count
      count = 0
      @face_count.times { |f| count += @sizes[f] }
      count
    end

    def triangle_count
      corner_count - 2 * @face_count
    end

    def face_ids
      (@first_face_id...@first_face_id + @face_count).to_a
    end

    # Calls the block with each face's number, first corner and corner
    # count.
    def each_face
      corner = 0
      @face_count.times do |f|
        k = @sizes[f]
        yield f, corner, k
        corner += k
      end
    end

    # The face's own unit normal (Newell's, so that a polygon that is not
    # flat still gets one), or nil for a face without area.
    def face_normal(corner, count)
      nx = ny = nz = 0.0
      p = @points
      count.times do |i|
        a = 3 * (@v[corner + i] - 1)
        b = 3 * (@v[corner + (i + 1) % count] - 1)
        nx += (p[a + 1] - p[b + 1]) * (p[a + 2] + p[b + 2])
        ny += (p[a + 2] - p[b + 2]) * (p[a] + p[b])
        nz += (p[a] - p[b]) * (p[a + 1] + p[b + 1])
      end
      length = Math.sqrt(nx * nx + ny * ny + nz * nz)
      return nil unless length > 1e-12
      [nx / length, ny / length, nz / length]
    end
  end
end
