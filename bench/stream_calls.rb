# The per-call stream's timed loops, each with its empty twin (BenchFloor,
# -DVORLUX_BENCH=ON: the empty C method of the same arity, called with the
# same arguments), over one definition's flat stream Arrays (a Mesh of
# bench/realistic_model.rb or bench/shaped_model.rb). Each loop returns its
# nanoseconds.
#
# stream_once streams one definition as the front end does, once, and times
# each phase and its twin in the same pass; model_bench.rb also takes the
# best of several passes over the same Arrays.
module VorluxBench
  module StreamCalls
    module_function

    def clock
      Process.clock_gettime(Process::CLOCK_MONOTONIC, :nanosecond)
    end

    # Per corner, as the front end sends it: add_vertex, add_normal, add_uvw.
    def corners(m)
      p, n, s, w = m.positions, m.normals, m.surfaces, m.uvws
      i = 0; j = 0; count = s.size
      t = clock
      while i < count
        ExtStream.add_vertex(p[j], p[j + 1], p[j + 2])
        ExtStream.add_normal(n[j], n[j + 1], n[j + 2], s[i])
        ExtStream.add_uvw(w[j], w[j + 1], w[j + 2])
        i += 1; j += 3
      end
      clock - t
    end

    def corners_floor(m)
      p, n, s, w = m.positions, m.normals, m.surfaces, m.uvws
      i = 0; j = 0; count = s.size
      t = clock
      while i < count
        BenchFloor.empty3(p[j], p[j + 1], p[j + 2])
        BenchFloor.empty4(n[j], n[j + 1], n[j + 2], s[i])
        BenchFloor.empty3(w[j], w[j + 1], w[j + 2])
        i += 1; j += 3
      end
      clock - t
    end

    def vertices(m)
      p = m.positions
      j = 0; count = p.size
      t = clock
      while j < count
        ExtStream.add_vertex(p[j], p[j + 1], p[j + 2])
        j += 3
      end
      clock - t
    end

    def vertices_floor(m)
      p = m.positions
      j = 0; count = p.size
      t = clock
      while j < count
        BenchFloor.empty3(p[j], p[j + 1], p[j + 2])
        j += 3
      end
      clock - t
    end

    # Per triangle corner: the three index calls.
    def indices(m)
      v, n, u = m.vertex_indices, m.normal_indices, m.uvw_indices
      i = 0; count = v.size
      t = clock
      while i < count
        ExtStream.add_vertex_index(v[i])
        ExtStream.add_normal_index(n[i])
        ExtStream.add_uvw_index(u[i])
        i += 1
      end
      clock - t
    end

    def indices_floor(m)
      v, n, u = m.vertex_indices, m.normal_indices, m.uvw_indices
      i = 0; count = v.size
      t = clock
      while i < count
        BenchFloor.empty1(v[i])
        BenchFloor.empty1(n[i])
        BenchFloor.empty1(u[i])
        i += 1
      end
      clock - t
    end

    def faces(m)
      f = m.faces
      j = 0; count = f.size
      t = clock
      while j < count
        ExtStream.add_face(f[j], f[j + 1], f[j + 2], f[j + 3])
        j += 4
      end
      clock - t
    end

    def faces_floor(m)
      f = m.faces
      j = 0; count = f.size
      t = clock
      while j < count
        BenchFloor.empty4(f[j], f[j + 1], f[j + 2], f[j + 3])
        j += 4
      end
      clock - t
    end

    PHASES = %i[corners indices faces].freeze

    # One definition streamed call by call in the front end's order (the
    # target and its warm-up, per corner add_vertex, add_normal and add_uvw,
    # per triangle corner the three index calls, add_face per face, the
    # evaluation), each phase beside its twin; nanoseconds are added into
    # `totals` (a Hash with a default of 0). The phase that runs first reads
    # the Arrays from memory and the second from cache: pass `floor_first`
    # alternating from one definition to the next. Returns whether the mesh
    # was built.
    def stream_once(id, name, mesh, totals, floor_first)
      t = clock
      ExtStream.set_geometry_stream(id, name)
      ExtStream.warmup_stream(mesh.corner_count, mesh.vertex_indices.size)
      totals[:setup] += clock - t
      PHASES.each do |phase|
        floor = :"#{phase}_floor"
        if floor_first
          totals[floor] += send(floor, mesh)
          totals[phase] += send(phase, mesh)
        else
          totals[phase] += send(phase, mesh)
          totals[floor] += send(floor, mesh)
        end
      end
      t = clock
      built = ExtStream.evaluate_stream('')
      totals[:evaluate] += clock - t
      built
    end
  end
end
